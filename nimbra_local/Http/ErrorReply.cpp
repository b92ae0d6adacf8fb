/*
 * Fills a reply that the caller owns with a status and a body in one of the forms clients expect.
 * Challenge builds on Empty and adds its header, and Html passes its texts through EscapeHtml.
 */
#include "nimbra_local/Http/ErrorReply.h"

#include <nlohmann/json.hpp>

namespace nimbra {

void ErrorReply::Json(ServiceReply& reply, int status, int errorCode, const std::string& message)
{
    // The ordered object keeps the members in the order they are added, so ErrorCode comes first.
    nlohmann::ordered_json body;
    body["ErrorCode"] = errorCode;
    body["Message"] = message;
    reply.SetJson(body, status);
}

// Pass plain text; a text that is already escaped would be escaped twice.
void ErrorReply::Html(ServiceReply& reply, int status, const std::string& heading,
                      const std::string& paragraph)
{
    reply.SetText("<html><head><title>" + EscapeHtml(heading) + "</title></head><body><h1>" +
                      EscapeHtml(heading) + "</h1><p>" + EscapeHtml(paragraph) + "</p></body></html>",
                  "text/html; charset=utf-8", status);
}

// Clears what an earlier step put into the body, but leaves the headers alone.
void ErrorReply::Empty(ServiceReply& reply, int status)
{
    reply.status = status;
    reply.contentType.clear();
    reply.body.clear();
}

void ErrorReply::Challenge(ServiceReply& reply)
{
    Empty(reply, 401);
    reply.headers.emplace_back("WWW-Authenticate", "Basic realm=\"nimbra-local\"");
}

std::string ErrorReply::EscapeHtml(const std::string& text)
{
    std::string out;
    out.reserve(text.size());
    // The input is read once and the output never again, so the "&" of a new reference is not
    // escaped: "a<b" becomes "a&lt;b".
    for (const char c : text) {
        switch (c) {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '"':
            out += "&quot;";
            break;
        case '\'':
            out += "&#39;";
            break;
        default:
            out.push_back(c);
        }
    }
    return out;
}

} // namespace nimbra
