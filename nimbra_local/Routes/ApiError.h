#pragma once
// A refusal of an API route: HTTP status, the service's error code and its message, sent as the
// JSON error reply {"ErrorCode", "Message"}. Handlers throw it from anywhere; Guarded turns it
// into the reply, so a check deep inside a helper ends the request cleanly.

#include "nimbra_local/Http/ErrorReply.h"
#include "nimbra_local/Http/Router.h"

#include <cstdint>
#include <stdexcept>
#include <string>

namespace nimbra {

// Codes of the service's JSON errors beyond the common ones of ErrorReply; they share the
// client's code space, so the client passes them through or compares them.
enum ApiErrorCode : int
{
    kErrorMissingInput = 0x101,
    kErrorModelNameExists = 0x109,
    kErrorInvalidRole = 0x606,
    kErrorAccountMissing = 0x802,
    kErrorAccountFull = 0x806,
    kErrorModelLocked = 0xC00,
    kErrorNotificationSiteDown = 0xE00,
    kErrorNotificationNotJoined = 0xE01,
    kErrorNotificationGroupMissing = 0xE03,
    kErrorNameExists = 0x1001,
    kErrorInvalidGroup = 0x1003,
    kErrorUserMissing = 0x1102,
    kErrorInvalidUser = 0x1103,
    kErrorModelMissing = 0x1202,
};

class ApiError : public std::runtime_error
{
public:
    ApiError(int status, int code, const std::string& message)
        : std::runtime_error(message), m_status(status), m_code(code)
    {
    }
    int Status() const { return m_status; }
    int Code() const { return m_code; }

    static ApiError BadRequest(const std::string& message);
    static ApiError Forbidden(const std::string& message);
    static ApiError NotFound(int code, const std::string& message);

private:
    int m_status;
    int m_code;
};

// The id a path or field names in decimal digits; 400 when it is no whole number that fits 64 bits
// (a path's pattern only checks that it is digits).
int64_t PathId(const std::string& text);

// The handler with ApiError turned into its JSON reply.
Handler Guarded(Handler handler);
// Adds an API route: a Guarded handler whose body it reads itself.
void AddApiRoute(Router& router, const std::string& method, const std::string& pattern, Handler handler,
                 Access access = Access::Caller, BodyKind body = BodyKind::Any);

} // namespace nimbra
