/*
 * Collects attributes in the order they are added and builds the client's form of the event on
 * request: one waypoint with one state that holds the attributes. Building only reads the
 * collected data, so the same waypoint can be reported again.
 */
#include "core_api/Logger/UXRWaypoint.h"

#include "UXRClient/UXFState.h"
#include "UXRClient/UXFWaypoint.h"
#include "core_api/Logger/UXRAttribute.h"

namespace kvo {

UXRWaypoint::UXRWaypoint(const wchar_t* name, const wchar_t* stateName) : m_name(name), m_stateName(stateName)
{
}

// Defined here because deleting the attributes needs the complete UXRAttributeBase, which the
// header only declares.
UXRWaypoint::~UXRWaypoint() = default;

void UXRWaypoint::addAttribute(const wchar_t* name, bool value)
{
    m_attributes.push_back(std::make_unique<UXRBoolAttribute>(name, value));
}

void UXRWaypoint::addAttribute(const wchar_t* name, int64_t value)
{
    m_attributes.push_back(std::make_unique<UXRIntAttribute>(name, value));
}

void UXRWaypoint::addAttribute(const wchar_t* name, int32_t value)
{
    addAttribute(name, static_cast<int64_t>(value));
}

void UXRWaypoint::addAttribute(const wchar_t* name, long long value)
{
    addAttribute(name, static_cast<int64_t>(value));
}

void UXRWaypoint::addAttribute(const wchar_t* name, double value)
{
    m_attributes.push_back(std::make_unique<UXRDoubleAttribute>(name, value));
}

void UXRWaypoint::addAttribute(const wchar_t* name, std::wstring value)
{
    m_attributes.push_back(std::make_unique<UXRStringAttribute>(name, std::move(value)));
}

// Without this overload a string literal would pick the bool one, as pointer to bool is a standard
// conversion and ranks before the one to std::wstring. Null is replaced first, since a
// std::wstring cannot be built from it.
void UXRWaypoint::addAttribute(const wchar_t* name, const wchar_t* value)
{
    addAttribute(name, std::wstring(value ? value : L""));
}

std::wstring UXRWaypoint::toString() const
{
    std::wstring text = L"\tname:  " + std::wstring(m_name ? m_name : L"<no WP name>") + L"\n";
    text += L"\tstate: " + std::wstring(m_stateName ? m_stateName : L"<no state name>") + L"\n";
    for (size_t i = 0; i < m_attributes.size(); ++i) {
        text += L"\t\tattr #: " + std::to_wstring(i) + L": " + m_attributes[i]->toString() + L"\n";
    }
    return text;
}

UXFWaypoint* UXRWaypoint::createInternalWaypoint() const
{
    if (!m_name) {
        return nullptr;
    }
    UXFWaypoint* waypoint = UXFWaypoint::Create(m_name);
    if (!waypoint || !m_stateName) {
        return waypoint;
    }
    // If the client makes no state, the waypoint is still returned, without the attributes.
    if (UXFState* state = UXFState::Create(m_stateName)) {
        for (const auto& attribute : m_attributes) {
            state->AddAttribute(attribute->createInternalAttribute());
        }
        waypoint->AddState(state);
    }
    return waypoint;
}

} // namespace kvo
