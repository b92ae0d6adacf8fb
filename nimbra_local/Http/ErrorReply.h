#pragma once
// The three forms of error reply that clients of the service read: a JSON object with
// "ErrorCode" and "Message", an HTML page with one heading and one paragraph, and an empty body.
// 401 is only ever the challenge for an unknown or expired session; a refusal is 403.

#include "nimbra_local/Http/ServiceReply.h"

#include <string>

namespace nimbra {

// Codes of the service's own JSON errors; they share the client's code space.
enum ErrorCode : int
{
    kErrorInvalidArgument = 0x102,
    kErrorNoPermission = 0x602,
    kErrorJson = 0x701,
    kErrorNotFound = 0xC02,
    kErrorInternal = 0xFFFF,
};

class ErrorReply
{
public:
    static void Json(ServiceReply& reply, int status, int errorCode, const std::string& message);
    // Heading and paragraph are escaped: they are text, never markup.
    static void Html(ServiceReply& reply, int status, const std::string& heading,
                     const std::string& paragraph);
    static void Empty(ServiceReply& reply, int status);
    // 401 with an empty body and the Basic challenge, so clients with URL credentials retry.
    static void Challenge(ServiceReply& reply);

    // &, <, >, " and ' as references: safe in HTML and XML text and attribute values.
    static std::string EscapeHtml(const std::string& text);
};

} // namespace nimbra
