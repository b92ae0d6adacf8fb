/*
 * Turns refusals thrown in API handlers into JSON error replies, and reads decimal ids under the
 * same scheme: PathId throws, Guarded catches, and AddApiRoute wraps each handler it registers.
 */
#include "nimbra_local/Routes/ApiError.h"

#include "nimbra_local/Http/ErrorReply.h"

namespace nimbra {

ApiError ApiError::BadRequest(const std::string& message)
{
    return ApiError(400, kErrorInvalidArgument, message);
}

ApiError ApiError::Forbidden(const std::string& message)
{
    return ApiError(403, kErrorNoPermission, message);
}

ApiError ApiError::NotFound(int code, const std::string& message)
{
    return ApiError(404, code, message);
}

int64_t PathId(const std::string& text)
{
    // Eighteen digits always fit int64_t, so stoll cannot throw; the message quotes at most 40
    // characters of the text.
    if (text.empty() || text.size() > 18 || text.find_first_not_of("0123456789") != std::string::npos) {
        throw ApiError::BadRequest("\"" + text.substr(0, 40) + "\" is not a valid id.");
    }
    return std::stoll(text);
}

Handler Guarded(Handler handler)
{
    return [handler = std::move(handler)](ServiceRequest& request, ServiceReply& reply) {
        try {
            handler(request, reply);
        } catch (const ApiError& e) {
            // Starts from a fresh reply so that nothing the handler set before throwing is sent.
            // Other exceptions pass through.
            reply = ServiceReply();
            ErrorReply::Json(reply, e.Status(), e.Code(), e.what());
        }
    };
}

void AddApiRoute(Router& router, const std::string& method, const std::string& pattern, Handler handler,
                 Access access, BodyKind body)
{
    router.Add(method, pattern, access, body, Guarded(std::move(handler)));
}

} // namespace nimbra
