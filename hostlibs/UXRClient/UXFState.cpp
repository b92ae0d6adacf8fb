/*
 * Collects attributes under a name and writes them as one JSON object, asking each attribute for
 * its own part.
 */
#include "UXRClient/UXFState.h"

#include "UXRClient/UXFAttribute.h"
#include "YMR_Core/StringUtils.h"

#include <nlohmann/json.hpp>

UXFState::UXFState(const wchar_t* name) : m_name(name) {}

// Defined here, where UXFAttribute is a complete type, because destroying the vector of unique_ptr
// deletes the attributes.
UXFState::~UXFState() = default;

UXFState* UXFState::Create(const wchar_t* name)
{
    return name ? new UXFState(name) : nullptr;
}

void UXFState::AddAttribute(UXFAttribute* attribute)
{
    if (attribute) {
        m_attributes.emplace_back(attribute);
    }
}

nlohmann::ordered_json UXFState::ToJson() const
{
    nlohmann::ordered_json json;
    json["name"] = kvo::W2U(m_name);
    json["attributes"] = nlohmann::ordered_json::array();
    for (const auto& attribute : m_attributes) {
        json["attributes"].push_back(attribute->ToJson());
    }
    return json;
}
