/*
 * Lookups on a request's headers and query that give an empty string for a missing item. Header
 * therefore can't tell an absent header from an empty one, which HasHeader can.
 */
#include "nimbra_local/Http/ServiceRequest.h"

#include "nimbra_local/Http/AsciiCase.h"

#include <algorithm>
#include <cctype>

namespace nimbra {

std::string ServiceRequest::Header(const std::string& name) const
{
    for (const auto& [key, value] : headers) {
        if (AsciiCase::Equal(key, name)) {
            return value;
        }
    }
    return std::string();
}

bool ServiceRequest::HasHeader(const std::string& name) const
{
    return std::any_of(headers.begin(), headers.end(),
                       [&](const auto& h) { return AsciiCase::Equal(h.first, name); });
}

std::string ServiceRequest::QueryItem(const std::string& name) const
{
    const auto it = query.find(name);
    return it == query.end() ? std::string() : it->second;
}

std::string ServiceRequest::MediaType() const
{
    std::string type = Header("Content-Type");
    // Without a semicolon find gives npos, and substr keeps the whole value.
    type = type.substr(0, type.find(';'));
    // Blanks before the semicolon go too: "Text/HTML ; charset=utf-8" ends as "text/html".
    while (!type.empty() && std::isspace(static_cast<unsigned char>(type.back()))) {
        type.pop_back();
    }
    std::transform(type.begin(), type.end(), type.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return type;
}

} // namespace nimbra
