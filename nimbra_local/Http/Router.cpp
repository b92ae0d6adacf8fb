/*
 * Keeps routes in a flat list and finds one by trying the patterns in registration order. Add
 * checks each entry before storing it. Find returns a pointer into that list, so a later Add may
 * leave an earlier match dangling.
 */
#include "nimbra_local/Http/Router.h"

#include <stdexcept>

namespace nimbra {

void Router::Add(const std::string& method, const std::string& pattern, Access access, BodyKind body,
                 Handler handler)
{
    // The pipeline admits admin callers by this prefix, before any route is looked up.
    if ((access == Access::Admin) != (pattern.rfind("/admin/", 0) == 0)) {
        throw std::logic_error("admin routes and only they live under /admin/: " + pattern);
    }
    for (const Route& r : m_routes) {
        if (r.method == method && r.pattern == pattern) {
            throw std::logic_error("route registered twice: " + method + " " + pattern);
        }
    }
    m_routes.push_back(
        {method, pattern, std::regex(pattern, std::regex::ECMAScript), access, body, std::move(handler)});
}

Router::Match Router::Find(const std::string& method, const std::string& path) const
{
    Match match;
    for (const Route& r : m_routes) {
        std::smatch m;
        if (!std::regex_match(path, m, r.regex)) {
            continue;
        }
        // The first registered fit wins; the scan still goes on to complete allowed, and an
        // optional group that took no part is captured as "".
        if (r.method == method && !match.route) {
            match.route = &r;
            match.captures.assign(m.begin(), m.end());
        }
        match.allowed.push_back(r.method);
    }
    return match;
}

} // namespace nimbra
