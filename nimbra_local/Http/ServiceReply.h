#pragma once
// What a route answers: status, content type, body and extra headers. Every reply goes out with
// a Content-Length, an empty body included. drop closes the connection without any answer.

#include <nlohmann/json_fwd.hpp>

#include <string>
#include <utility>
#include <vector>

namespace nimbra {

struct ServiceReply
{
    int status = 200;
    std::string contentType;
    std::string body;
    std::vector<std::pair<std::string, std::string>> headers;
    bool drop = false;

    void SetJson(const nlohmann::ordered_json& value, int statusCode = 200);
    void SetText(const std::string& text, const std::string& type = "text/plain; charset=utf-8",
                 int statusCode = 200);
};

} // namespace nimbra
