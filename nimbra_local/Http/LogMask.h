#pragma once
// Hides credentials in what the request log keeps: the value of credential headers (only the
// scheme word stays), the tokens of the client-info header, JSON members and form fields named
// like a token, secret or password, and URL user info. Bodies that are not text are logged as
// their size only, and long texts are cut.

#include <string>

namespace nimbra {

class LogMask
{
public:
    static constexpr size_t kMaxBody = 64 * 1024;

    static std::string HeaderValue(const std::string& name, const std::string& value);
    // mediaType as ServiceRequest::MediaType gives it.
    static std::string Body(const std::string& body, const std::string& mediaType);
    static std::string Text(const std::string& text);
};

} // namespace nimbra
