#pragma once
// The route table: method and path pattern (an ECMAScript regular expression matched against the
// whole decoded path) to a handler, with what the route demands of a request. Filled once at
// start by the route families; read-only afterwards, so any number of threads may look up.

#include "nimbra_local/Http/ServiceReply.h"
#include "nimbra_local/Http/ServiceRequest.h"

#include <functional>
#include <regex>
#include <string>
#include <vector>

namespace nimbra {

enum class Access
{
    Anyone,
    // A caller identified by its session (client-info tokens, Basic credentials or a signature).
    Caller,
    // A caller identified by a valid request signature only; other identification is refused
    // with 403.
    Signed,
    // Loopback only, with the admin token printed at start.
    Admin,
};

// What a route takes as its body. Bodies are read only after the caller is identified; the
// bodies of routes that answer anonymous callers are small (64 KB), others take a few megabytes in
// memory (8 MB), File routes a gigabyte on disk. A longer body is refused with 413.
enum class BodyKind
{
    Any,
    // A JSON body, parsed before the handler runs; malformed text is refused with 400.
    Json,
    // Bytes kept in a file rather than in memory (objects, packages, git pushes), up to a gigabyte;
    // the handler finds them at ServiceRequest::bodyFile.
    File,
};

using Handler = std::function<void(ServiceRequest&, ServiceReply&)>;

struct Route
{
    std::string method;
    std::string pattern;
    std::regex regex;
    Access access = Access::Anyone;
    BodyKind body = BodyKind::Any;
    Handler handler;
};

class Router
{
public:
    struct Match
    {
        const Route* route = nullptr;
        // The pattern's captures, index 0 the whole path.
        std::vector<std::string> captures;
        // Methods of routes whose pattern matches the path (for 405).
        std::vector<std::string> allowed;
    };

    // Throws std::regex_error for a bad pattern, std::logic_error for a duplicate route or for an
    // admin route outside "/admin/" (and any other route inside it).
    void Add(const std::string& method, const std::string& pattern, Access access, BodyKind body,
             Handler handler);
    Match Find(const std::string& method, const std::string& path) const;
    size_t Size() const { return m_routes.size(); }

private:
    std::vector<Route> m_routes;
};

} // namespace nimbra
