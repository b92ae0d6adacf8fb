#pragma once
// A bare repository's files read and written as git itself reads and writes them plainly, for the
// service's answers that need no git run: ref files, loose objects, object ids. Anything not in
// git's plain form reads as nothing, and the caller asks git then. No state; any thread.

#include <map>
#include <optional>
#include <string>

namespace nimbra {
namespace gitfiles {

// A name git takes as a ref and never as an option or a revision expression.
bool IsValidRefName(const std::string& name);

// A ref file's text: 40 hex digits and a line end, nothing else.
bool IsPlainId(const std::string& text);

// The refs under "refs/<under>" by their names from there on: the loose refs, then packed-refs for
// the names no loose ref holds. Nothing when anything is not as git writes it plainly (a symbolic
// ref, a file that cannot be read).
std::optional<std::map<std::string, std::string>> ReadRefs(const std::string& repository,
                                                           const std::string& under);

// The content of a loose object of the repository when it is a commit; nothing when it is packed,
// another kind or unreadable.
std::optional<std::string> ReadLooseCommit(const std::string& repository, const std::string& id);

// The raw 20-byte SHA-1 digest of data; throws std::runtime_error when none can be made.
std::string Sha1(const std::string& data);

// The id git gives an object of that type ("commit", "tree", "blob", "tag") and content; throws as Sha1.
std::string ObjectId(const std::string& type, const std::string& content);

// One pkt-line of git's protocol: four hex digits of the length, then the text.
std::string PktLine(const std::string& text);

// Writes the object as a loose object of the repository, as git writes one (compressed at git's
// default level for loose objects, read-only, moved into place whole); an object already there is
// kept. False when it cannot be written.
bool WriteLooseObject(const std::string& repository, const std::string& type, const std::string& content);

} // namespace gitfiles
} // namespace nimbra
