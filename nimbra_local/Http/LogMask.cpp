/*
 * Rewrites text so that it can be logged without its credentials. Header values and textual bodies
 * both end in Text, which passes them through three scanners in turn: URL user info, JSON members,
 * then form fields. Each scanner returns a new string and copies what it does not recognise
 * unchanged, so input that is neither JSON nor a form still comes out readable. No state is kept
 * between calls.
 */
#include "nimbra_local/Http/LogMask.h"

#include "nimbra_local/Http/AsciiCase.h"

#include <algorithm>
#include <cctype>

namespace nimbra {

namespace {

bool isText(const std::string& mediaType)
{
    // A missing media type counts as text, so such a body is masked and logged rather than reduced
    // to its size.
    return mediaType.empty() || mediaType.rfind("text/", 0) == 0 ||
           mediaType.find("json") != std::string::npos || mediaType.find("xml") != std::string::npos ||
           mediaType.find("urlencoded") != std::string::npos;
}

bool isCredentialName(const std::string& name)
{
    // A substring test on the lower-case name, so "refreshToken" and "oauth_token_secret" both
    // count.
    const std::string key = AsciiCase::Lower(name);
    return key.find("token") != std::string::npos || key.find("secret") != std::string::npos ||
           key.find("password") != std::string::npos;
}

// Index just past the JSON string that starts at the quote at begin; npos when it never ends.
size_t stringEnd(const std::string& text, size_t begin)
{
    for (size_t i = begin + 1; i < text.size(); ++i) {
        if (text[i] == '\\') {
            ++i;
        } else if (text[i] == '"') {
            return i + 1;
        }
    }
    return std::string::npos;
}

size_t skipBlanks(const std::string& text, size_t i)
{
    while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) {
        ++i;
    }
    return i;
}

// Scanners, not regular expressions: the standard library's matcher recurses per character and
// would overflow the stack on a long body.
std::string maskJsonMembers(const std::string& text)
{
    std::string out;
    out.reserve(text.size());
    size_t i = 0;
    while (i < text.size()) {
        if (text[i] != '"') {
            out.push_back(text[i++]);
            continue;
        }
        const size_t keyEnd = stringEnd(text, i);
        if (keyEnd == std::string::npos) {
            // An unclosed string can be no member name, so the rest is copied as it stands.
            out.append(text, i, std::string::npos);
            break;
        }
        const size_t colon = skipBlanks(text, keyEnd);
        // Without a colon, value stays equal to colon, and the value > colon test below fails.
        // That is how a string that is itself a value, or an array element, is told from a member
        // name.
        const size_t value = colon < text.size() && text[colon] == ':' ? skipBlanks(text, colon + 1) : colon;
        if (value > colon && value < text.size() && text[value] == '"' &&
            isCredentialName(text.substr(i + 1, keyEnd - i - 2))) {
            const size_t valueEnd = stringEnd(text, value);
            out.append(text, i, value - i);
            out += "\"***\"";
            // A value without a closing quote is hidden to the end of the text. Body cuts long
            // texts before masking, so a credential may well be split there.
            i = valueEnd == std::string::npos ? text.size() : valueEnd;
            continue;
        }
        out.append(text, i, keyEnd - i);
        i = keyEnd;
    }
    return out;
}

std::string maskFormFields(const std::string& text)
{
    std::string out;
    out.reserve(text.size());
    size_t start = 0;
    // The <= gives a trailing '&' its last, empty field. For "a=1&" the second pass starts at 4,
    // the size, and then sets start to 5, which ends the loop.
    while (start <= text.size()) {
        size_t end = text.find('&', start);
        if (end == std::string::npos) {
            end = text.size();
        }
        const std::string field = text.substr(start, end - start);
        const size_t eq = field.find('=');
        const std::string name = eq == std::string::npos ? std::string() : field.substr(0, eq);
        // A name with quotes, braces or blanks is a stretch of JSON or prose that happens to hold
        // a '=', not a form name. Such a piece is kept whole, so JSON passes through this step
        // readable.
        const bool plainName = name.find_first_of("\" {}\t\r\n") == std::string::npos;
        out += eq != std::string::npos && plainName && isCredentialName(name) ? name + "=***" : field;
        if (end < text.size()) {
            out.push_back('&');
        }
        start = end + 1;
    }
    return out;
}

std::string maskUserInfo(const std::string& text)
{
    std::string out;
    size_t i = 0;
    while (true) {
        const size_t scheme = text.find("://", i);
        if (scheme == std::string::npos) {
            out.append(text, i, std::string::npos);
            return out;
        }
        const size_t authority = scheme + 3;
        size_t end = authority;
        while (end < text.size() && text[end] != '/' &&
               !std::isspace(static_cast<unsigned char>(text[end]))) {
            ++end;
        }
        const size_t at = text.rfind('@', end == 0 ? 0 : end - 1);
        out.append(text, i, authority - i);
        // The backward search can run past the start of this authority and find an '@' from
        // earlier text, so the position has to be checked on both sides.
        if (at != std::string::npos && at >= authority && at < end) {
            out += "***";
            out.append(text, at, end - at);
        } else {
            out.append(text, authority, end - authority);
        }
        i = end;
    }
}

} // namespace

std::string LogMask::HeaderValue(const std::string& name, const std::string& value)
{
    const std::string key = AsciiCase::Lower(name);
    if (key == "authorization" || key == "proxy-authorization" || key == "cookie" || key == "set-cookie" ||
        key == "x-nimbra-admin-token") {
        const size_t blank = value.find(' ');
        return blank == std::string::npos ? "***" : value.substr(0, blank) + " ***";
    }
    return Text(value);
}

std::string LogMask::Body(const std::string& body, const std::string& mediaType)
{
    if (!isText(mediaType)) {
        return "<" + std::to_string(body.size()) + " bytes of " + mediaType + ">";
    }
    // Cut before masking, which bounds the work of the scanners; the note at the end gives the
    // full size.
    if (body.size() > kMaxBody) {
        return Text(body.substr(0, kMaxBody)) + "<... " + std::to_string(body.size()) + " bytes in all>";
    }
    return Text(body);
}

std::string LogMask::Text(const std::string& text)
{
    return maskFormFields(maskJsonMembers(maskUserInfo(text)));
}

} // namespace nimbra
