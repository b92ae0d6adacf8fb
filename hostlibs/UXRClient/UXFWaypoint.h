#pragma once
// A named usage event with its states, as the usage-reporting client records it.

#include <nlohmann/json_fwd.hpp>

#include <memory>
#include <string>
#include <vector>

class UXFState;

class UXFWaypoint
{
public:
    // A new waypoint that the caller owns until it hands it to one UXFFacade call, or null when
    // name is null. The name is copied.
    static UXFWaypoint* Create(const wchar_t* name);
    ~UXFWaypoint();

    UXFWaypoint(const UXFWaypoint&) = delete;
    UXFWaypoint& operator=(const UXFWaypoint&) = delete;

    // Takes ownership of state and appends it; null is ignored.
    void AddState(UXFState* state);

    const std::wstring& Name() const { return m_name; }
    size_t StateCount() const { return m_states.size(); }

    // {"name": ..., "states": [state, ...]} in the order of adding.
    nlohmann::ordered_json ToJson() const;

private:
    explicit UXFWaypoint(const wchar_t* name);

    std::wstring m_name;
    std::vector<std::unique_ptr<UXFState>> m_states;
};
