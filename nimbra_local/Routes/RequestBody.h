#pragma once
// Readers of request bodies for the API routes. Bodies are read when a route needs them (many
// calls carry none); a body or member of the wrong kind is refused with 400 naming it.

#include "nimbra_local/Http/ServiceRequest.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <string>

namespace nimbra {

// The JSON body; null for an empty body.
nlohmann::json JsonBody(const ServiceRequest& request);
// The body as an array; an empty body is an empty array.
nlohmann::json ArrayBody(const ServiceRequest& request);
// The body as an object; an empty body is an empty object.
nlohmann::json ObjectBody(const ServiceRequest& request);
// A member that must be an object; the request's JSON as it is.
void RequireObject(const nlohmann::json& value, const char* what);

// A whole number, also written as text (clients write numbers either way); fallback when missing
// or null.
int64_t IntMember(const nlohmann::json& object, const char* key, int64_t fallback = 0);
// A text; "" when missing or null.
std::string TextMember(const nlohmann::json& object, const char* key);
// A date "yyyy-MM-dd HH:mm:ss" (or with "T"), UTC, as seconds; 0 for an empty text.
int64_t DateMember(const nlohmann::json& object, const char* key);

// The value of a form field (application/x-www-form-urlencoded), decoded; "" when absent.
std::string FormField(const std::string& body, const std::string& name);

} // namespace nimbra
