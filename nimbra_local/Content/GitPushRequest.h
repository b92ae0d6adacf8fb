#pragma once
// The body of a push ("git-receive-pack" over smart HTTP, the stateless form) read as git's
// receive-pack reads it, for the pushes the service takes without git: the ref updates, the
// capabilities the client asked for, and the pack's objects when every one is whole (no delta).

#include <optional>
#include <string>
#include <vector>

namespace nimbra {

struct GitPushRequest
{
    struct Update
    {
        // 40 hex digits each; all zeros for a ref that is made (old) or deleted (new).
        std::string oldId;
        std::string newId;
        std::string ref;
    };
    struct Object
    {
        // "commit", "tree", "blob" or "tag".
        std::string type;
        std::string id;
        std::string content;
    };

    std::vector<Update> updates;
    std::vector<std::string> capabilities;
    std::vector<Object> objects;

    // Nothing when the body is not plainly of that form: anything before or among the updates that
    // is no update (a shallow line, a push certificate), no pack, a pack of another version, a
    // delta, a size or checksum that does not match, bytes after the pack. git reads it then.
    static std::optional<GitPushRequest> Read(const std::string& body);
};

} // namespace nimbra
