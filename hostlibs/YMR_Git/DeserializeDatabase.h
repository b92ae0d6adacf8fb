#pragma once
// Rebuilds a model database from the serialised form in a repository's "exploded" folder (the
// form that DbVersions writes, ExplodedLayout.h): every table with its layout and every row with
// its stored values. The folder is outside input (a clone of the service's repository): layouts
// are checked (TableLayout::FromJson), every row must sit in the file its key names, and the
// database is written to a new file that replaces nothing: the target must not exist. On failure
// nothing is left at the target and the reason is logged.
//
// Rows keep the row ids their lines name; where two rows name one id (rows added in two copies),
// the row that comes later in the folder gets a new id. When the folder lies in a repository whose
// serialised form has no uncommitted change, the new database is marked as in step with its HEAD,
// so its next commit writes only what changes afterwards.

#include <string>

namespace kvo {

bool DeserializeDatabase(const std::wstring& databasePath, const std::wstring& explodedPath);

} // namespace kvo
