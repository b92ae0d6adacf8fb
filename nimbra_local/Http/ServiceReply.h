#pragma once
// What a route answers: status, content type, body and extra headers. Every reply goes out with
// a Content-Length, an empty body included. drop closes the connection without any answer.
// A large body goes out from a file, or from a stream as it is made.

#include <nlohmann/json_fwd.hpp>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace nimbra {

// A body made while it goes out (an archive entry as it is unpacked, a child's output as it is
// written), so that a reply of any size takes a buffer of memory, not its size. Read from one
// thread, once, from the start.
class ReplyStream
{
public:
    virtual ~ReplyStream();
    // The body's length when known ahead (it then goes out with a Content-Length), else -1 (it
    // goes out chunked).
    virtual int64_t Length() const = 0;
    // The next piece into buffer: its size, 0 at the end, -1 when the body cannot be completed
    // (the connection is then cut, so the client never takes a part for the whole).
    virtual ptrdiff_t Read(char* buffer, size_t size) = 0;
};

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
    // A body sent from this stream instead of body.
    std::shared_ptr<ReplyStream> bodyStream;
    // Close the connection after the answer (a body that was not read is still on its way).
    bool close = false;

    // Sends the file as the body: its bytes as they are when the reply goes out.
    void SetFile(const std::string& path, const std::string& type, bool temporary = false);
    void SetStream(std::shared_ptr<ReplyStream> stream, const std::string& type);

    void SetJson(const nlohmann::ordered_json& value, int statusCode = 200);
    void SetText(const std::string& text, const std::string& type = "text/plain; charset=utf-8",
                 int statusCode = 200);
};

} // namespace nimbra
