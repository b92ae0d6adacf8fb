/*
 * Builds named values of four types and turns them into JSON objects. Each Create overload sets
 * the type tag together with the one value member that belongs to it, and ToJson later uses the
 * tag to choose which member to write.
 */
#include "UXRClient/UXFAttribute.h"

#include "YMR_Core/StringUtils.h"

#include <nlohmann/json.hpp>

UXFAttribute::UXFAttribute(const wchar_t* name, Type type) : m_name(name), m_type(type) {}

UXFAttribute* UXFAttribute::Create(const wchar_t* name, bool value)
{
    if (!name) {
        return nullptr;
    }
    auto* attribute = new UXFAttribute(name, Bool);
    attribute->m_bool = value;
    return attribute;
}

// Pass an int64_t exactly: a plain int converts equally well to bool, int64_t and double, so the
// call would be ambiguous.
UXFAttribute* UXFAttribute::Create(const wchar_t* name, int64_t value)
{
    if (!name) {
        return nullptr;
    }
    auto* attribute = new UXFAttribute(name, Int64);
    attribute->m_int = value;
    return attribute;
}

UXFAttribute* UXFAttribute::Create(const wchar_t* name, double value)
{
    if (!name) {
        return nullptr;
    }
    auto* attribute = new UXFAttribute(name, Double);
    attribute->m_double = value;
    return attribute;
}

UXFAttribute* UXFAttribute::Create(const wchar_t* name, const wchar_t* value)
{
    if (!name) {
        return nullptr;
    }
    auto* attribute = new UXFAttribute(name, String);
    attribute->m_string = value ? value : L"";
    return attribute;
}

nlohmann::ordered_json UXFAttribute::ToJson() const
{
    nlohmann::ordered_json json;
    // ordered_json keeps the order of insertion, so name, type and value appear in the output in
    // the order assigned here.
    json["name"] = kvo::W2U(m_name);
    switch (m_type) {
    case Bool:
        json["type"] = "bool";
        json["value"] = m_bool;
        break;
    case Int64:
        json["type"] = "int64";
        json["value"] = m_int;
        break;
    case Double:
        json["type"] = "double";
        json["value"] = m_double; // NaN and infinities come out as null
        break;
    case String:
        json["type"] = "string";
        json["value"] = kvo::W2U(m_string);
        break;
    }
    return json;
}
