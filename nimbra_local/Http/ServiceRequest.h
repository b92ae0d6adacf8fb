#pragma once
// One request as the route handlers see it, free of the HTTP library: the method the client sent
// (GET and DELETE bodies included), the decoded path and query, the headers, the body, who sent
// it, and the parts of the path that the route's pattern captured.

#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace nimbra {

// An identified caller: a user with a live session.
struct Caller
{
    int64_t userId = 0;
    std::string loginName;
    // The session's access token (never logged).
    std::string token;
    // How the caller was identified: "ClientInfo", "Basic" or "Signed".
    std::string via;
};

struct ServiceRequest
{
    std::string method;
    // Percent-decoded path without the query.
    std::string path;
    // The request target as received (raw path and query), for signature checks.
    std::string target;
    std::multimap<std::string, std::string> query;
    std::vector<std::pair<std::string, std::string>> headers;
    // The body, for routes that take it in memory (at most a few megabytes).
    std::string body;
    // The body of routes that take it into a file (objects, packages, git pushes): the file's
    // path, "" otherwise. The file is removed after the request unless the handler moved it.
    std::string bodyFile;
    int64_t bodyFileSize = 0;
    std::string remoteAddress;

    // Set by the pipeline: the pattern's captures (index 0 the whole path), the caller of routes
    // that need one, and the parsed body of routes that take JSON.
    std::vector<std::string> captures;
    std::optional<Caller> caller;
    std::shared_ptr<nlohmann::json> json;

    // First value of the header, compared without regard to case; "" when absent.
    std::string Header(const std::string& name) const;
    bool HasHeader(const std::string& name) const;
    // First value of the query item; "" when absent.
    std::string QueryItem(const std::string& name) const;
    // "application/json; charset=utf-8" gives "application/json".
    std::string MediaType() const;
};

} // namespace nimbra
