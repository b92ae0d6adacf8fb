/*
 * Fills in a reply, each setter replacing the status and content type; the file and stream setters
 * also empty the in-memory body.
 */
#include "nimbra_local/Http/ServiceReply.h"

#include <nlohmann/json.hpp>

namespace nimbra {

ReplyStream::~ReplyStream() = default;

void ServiceReply::SetJson(const nlohmann::ordered_json& value, int statusCode)
{
    status = statusCode;
    contentType = "application/json";
    // Compact output; invalid UTF-8 in a string becomes the replacement character, where the
    // default error handler would throw.
    body = value.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

void ServiceReply::SetText(const std::string& text, const std::string& type, int statusCode)
{
    status = statusCode;
    contentType = type;
    body = text;
}

void ServiceReply::SetFile(const std::string& path, const std::string& type, bool temporary)
{
    status = 200;
    contentType = type;
    body.clear();
    // Only the path is kept, so the file must still exist when the answer is sent.
    bodyFile = path;
    bodyFileTemporary = temporary;
}

void ServiceReply::SetStream(std::shared_ptr<ReplyStream> stream, const std::string& type)
{
    status = 200;
    contentType = type;
    body.clear();
    bodyStream = std::move(stream);
}

} // namespace nimbra
