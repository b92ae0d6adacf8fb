#pragma once
// A push that adds no rows, taken without git's programs: a branch moved one commit on, to a commit
// of the branch's own tree (an empty commit), with or without a new tag of that commit. That is
// the whole of what a synchronisation sends when it brings nothing up, and git would run five
// programs for it (receive-pack, unpack-objects, the connectivity walk over the whole tree, the
// check hook in its shell, and its git log), though the outcome is known from the request: the
// commit's tree and parent are the branch's current head's, so its history is complete; it changes
// no path, so the check hook passes it in a repository whose every push was checked.
//
// Taken only when all of that is plain from the request and the repository's files: a report-status
// client without other capabilities, whole objects matching the updates exactly, a repository of
// the service's own plain configuration (marked as checked at every push, no alternates, no shallow
// history, no reflog of the refs), refs in plain files, the head's tree known. The objects are
// written loose and the refs moved under git's own lock files, as git's receive-pack would; the
// answer is the one it gives. Anything else, and any step that cannot be done before a ref moved,
// leaves the push to git untouched.

#include "nimbra_local/Content/GitPushRequest.h"

#include <functional>
#include <optional>
#include <string>

namespace nimbra {

// The tree of a commit the repository holds; nothing when it is not known without git.
using CommitTreeLookup = std::function<std::optional<std::string>(const std::string& commit)>;

// git's answer to the push when it was taken; nothing when git must take it.
std::optional<std::string> ReceiveEmptyCommit(const std::string& repository, const GitPushRequest& push,
                                              const CommitTreeLookup& treeOf);

// The tree named by a commit's content; nothing when its first line names none.
std::optional<std::string> CommitTree(const std::string& commit);

} // namespace nimbra
