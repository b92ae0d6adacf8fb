#pragma once
// Rebuilds a model database from its serialised form (ExplodedLayout.h): every table with its
// layout and every row with its stored values. explodedPath names the "exploded" folder of a
// repository's work tree: when that repository's serialised form has no uncommitted change, the
// rows come from its HEAD in git's objects (the work tree does not hold them) and the new database
// is marked as in step with that commit, so its next commit writes only what changes afterwards;
// any other folder is read from disk as it lies. The form is outside input (a clone of the
// service's repository): layouts are checked (TableLayout::FromJson), every row must sit in the
// file its key names, links and other special files are refused, and the database is written to a
// new file that replaces nothing: the target must not exist. On failure nothing is left at the
// target and the reason is logged.
//
// Rows keep the row ids their lines name; where two rows name one id (rows added in two copies),
// the row that comes later in path order gets a new id.

#include <string>

namespace kvo {

bool DeserializeDatabase(const std::wstring& databasePath, const std::wstring& explodedPath);

// The same from the rows of one commit (a full object id) of the repository whose work tree is
// workTree, read from git's objects whatever the work tree and its index hold; the new database is
// marked as in step with that commit. Reads nothing but objects, so it may run while other git
// commands prepare the work tree.
bool DeserializeCommit(const std::wstring& databasePath, const std::wstring& workTree,
                       const std::string& commit);

} // namespace kvo
