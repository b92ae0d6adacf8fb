#pragma once
// A named state of a usage waypoint with its ordered attributes.

#include <nlohmann/json_fwd.hpp>

#include <memory>
#include <string>
#include <vector>

class UXFAttribute;

class UXFState
{
public:
    // A new state that the caller owns until it hands it to UXFWaypoint::AddState, or null when
    // name is null. The name is copied.
    static UXFState* Create(const wchar_t* name);
    ~UXFState();

    UXFState(const UXFState&) = delete;
    UXFState& operator=(const UXFState&) = delete;

    // Takes ownership of attribute and appends it; null is ignored.
    void AddAttribute(UXFAttribute* attribute);

    const std::wstring& Name() const { return m_name; }
    size_t AttributeCount() const { return m_attributes.size(); }

    // {"name": ..., "attributes": [attribute, ...]} in the order of adding.
    nlohmann::ordered_json ToJson() const;

private:
    explicit UXFState(const wchar_t* name);

    std::wstring m_name;
    std::vector<std::unique_ptr<UXFAttribute>> m_attributes;
};
