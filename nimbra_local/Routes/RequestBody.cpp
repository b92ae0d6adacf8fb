/*
 * Reads JSON and form bodies into checked values for the route handlers. ArrayBody and ObjectBody
 * build on JsonBody and settle the outer shape; the member readers then take single values out of
 * an object, with DateMember going through TextMember. Input of the wrong kind leaves as an
 * ApiError, while missing values become defaults.
 */
#include "nimbra_local/Routes/RequestBody.h"

#include "nimbra_local/Http/Crypto.h"
#include "nimbra_local/Routes/ApiError.h"

#include <cctype>
#include <ctime>

namespace nimbra {

using nlohmann::json;

json JsonBody(const ServiceRequest& request)
{
    // A body of nothing but whitespace counts as empty. The literal body "null" also ends up as
    // null, so the array and object readers treat both alike.
    if (request.body.find_first_not_of(" \t\r\n") == std::string::npos) {
        return json();
    }
    // With exceptions turned off the parser returns a discarded value on bad syntax, which is
    // turned into the API's own error below.
    json value = json::parse(request.body, nullptr, false);
    if (value.is_discarded()) {
        throw ApiError(400, kErrorJson, "The request body is not valid JSON.");
    }
    return value;
}

json ArrayBody(const ServiceRequest& request)
{
    json value = JsonBody(request);
    if (value.is_null()) {
        return json::array();
    }
    if (!value.is_array()) {
        throw ApiError::BadRequest("The request body must be a JSON array.");
    }
    return value;
}

json ObjectBody(const ServiceRequest& request)
{
    json value = JsonBody(request);
    if (value.is_null()) {
        return json::object();
    }
    RequireObject(value, "The request");
    return value;
}

void RequireObject(const json& value, const char* what)
{
    if (!value.is_object()) {
        throw ApiError::BadRequest(std::string(what) + " must be a JSON object.");
    }
}

// On a JSON value that is not an object, find reports the end, so the fallback is returned;
// callers need RequireObject or ObjectBody first to have that refused. Fractional numbers such as
// 4.0 are refused.
int64_t IntMember(const json& object, const char* key, int64_t fallback)
{
    const auto it = object.find(key);
    if (it == object.end() || it->is_null()) {
        return fallback;
    }
    if (it->is_number_integer()) {
        return it->get<int64_t>();
    }
    if (it->is_string()) {
        const std::string text = it->get<std::string>();
        size_t used = 0;
        try {
            const long long value = std::stoll(text, &used);
            // stoll stops at the first character it cannot use, so "12abc" gives 12 with used 2 of
            // 5 and is refused. Empty and out-of-range texts throw and reach the same error.
            if (used == text.size()) {
                return value;
            }
        } catch (const std::exception&) {
        }
    }
    throw ApiError::BadRequest(std::string("\"") + key + "\" is not a whole number.");
}

std::string TextMember(const json& object, const char* key)
{
    const auto it = object.find(key);
    if (it == object.end() || it->is_null()) {
        return std::string();
    }
    if (!it->is_string()) {
        throw ApiError::BadRequest(std::string("\"") + key + "\" is not a text.");
    }
    return it->get<std::string>();
}

int64_t DateMember(const json& object, const char* key)
{
    const std::string text = TextMember(object, key);
    if (text.empty()) {
        return 0;
    }
    std::tm tm{};
    char separator = 0;
    char rest = 0;
    // Exactly seven conversions must succeed. The eighth only catches trailing text: "2024-03-05
    // 10:20:30Z" yields eight and is refused.
    if (std::sscanf(text.c_str(), "%4d-%2d-%2d%c%2d:%2d:%2d%c", &tm.tm_year, &tm.tm_mon, &tm.tm_mday,
                    &separator, &tm.tm_hour, &tm.tm_min, &tm.tm_sec, &rest) != 7 ||
        (separator != ' ' && separator != 'T')) {
        throw ApiError::BadRequest(std::string("\"") + key + "\" is not a date \"yyyy-MM-dd HH:mm:ss\".");
    }
    // tm counts years from 1900 and months from 0, so 2024-03 becomes 124 and 2. timegm then reads
    // the fields as UTC, where mktime would apply the local time zone.
    tm.tm_year -= 1900;
    tm.tm_mon -= 1;
    return static_cast<int64_t>(timegm(&tm));
}

std::string FormField(const std::string& body, const std::string& name)
{
    size_t start = 0;
    while (start <= body.size()) {
        // Pairs are split before decoding, so an encoded "&" inside a value does not end it. The
        // name is compared undecoded, the first match wins, and "=" signs after the first stay in
        // the value.
        const size_t end = std::min(body.find('&', start), body.size());
        const std::string pair = body.substr(start, end - start);
        const size_t eq = pair.find('=');
        if (eq != std::string::npos && pair.compare(0, eq, name) == 0 && eq == name.size()) {
            return PercentDecode(pair.substr(eq + 1), true);
        }
        start = end + 1;
    }
    return std::string();
}

} // namespace nimbra
