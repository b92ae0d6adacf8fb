#pragma once
// What a route answers: status, content type, body and extra headers. Every reply goes out with
// a Content-Length, an empty body included. drop closes the connection without any answer.
// A large body goes out from a file.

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
    // A body sent from this file instead of body (read as it goes out, never whole into memory);
    // removed once sent when temporary.
    std::string bodyFile;
    bool bodyFileTemporary = false;
    // Close the connection after the answer (a body that was not read is still on its way).
    bool close = false;

    // Sends the file as the body: its bytes as they are when the reply goes out.
    void SetFile(const std::string& path, const std::string& type, bool temporary = false);

    void SetJson(const nlohmann::ordered_json& value, int statusCode = 200);
    void SetText(const std::string& text, const std::string& type = "text/plain; charset=utf-8",
                 int statusCode = 200);
};

} // namespace nimbra
