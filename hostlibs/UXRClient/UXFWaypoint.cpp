/*
 * Collects the states of one named event and turns them into JSON whose keys keep their order of
 * insertion.
 */
#include "UXRClient/UXFWaypoint.h"

#include "UXRClient/UXFState.h"
#include "YMR_Core/StringUtils.h"

#include <nlohmann/json.hpp>

UXFWaypoint::UXFWaypoint(const wchar_t* name) : m_name(name) {}

UXFWaypoint::~UXFWaypoint() = default;

UXFWaypoint* UXFWaypoint::Create(const wchar_t* name)
{
    return name ? new UXFWaypoint(name) : nullptr;
}

void UXFWaypoint::AddState(UXFState* state)
{
    if (state) {
        m_states.emplace_back(state);
    }
}

nlohmann::ordered_json UXFWaypoint::ToJson() const
{
    nlohmann::ordered_json json;
    json["name"] = kvo::W2U(m_name);
    // Set up front so that an event without states gives [] and not a missing key.
    json["states"] = nlohmann::ordered_json::array();
    for (const auto& state : m_states) {
        json["states"].push_back(state->ToJson());
    }
    return json;
}
