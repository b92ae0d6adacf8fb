#pragma once
// One usage event: a name, a state name and the ordered attributes of that state.

#include "core_api/CoreApiExport.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class UXFWaypoint;

namespace kvo {

class UXRAttributeBase;

class YMR_COREAPI_EXPORT UXRWaypoint
{
public:
    // Both names are pointers that are stored, not copied: they must outlive the waypoint
    // (callers pass string literals). Either may be null.
    explicit UXRWaypoint(const wchar_t* name = nullptr, const wchar_t* stateName = nullptr);
    ~UXRWaypoint();

    UXRWaypoint(const UXRWaypoint&) = delete;
    UXRWaypoint& operator=(const UXRWaypoint&) = delete;

    // Each appends one attribute; the attribute name is stored as a pointer like the names above.
    void addAttribute(const wchar_t* name, bool value);
    void addAttribute(const wchar_t* name, int64_t value);
    // Stored as a 64-bit integer attribute.
    void addAttribute(const wchar_t* name, int32_t value);
    // For qint64 and other "long long" values, which are not int64_t here; a 64-bit attribute.
    void addAttribute(const wchar_t* name, long long value);
    void addAttribute(const wchar_t* name, double value);
    // The text is copied.
    void addAttribute(const wchar_t* name, std::wstring value);
    // The text is copied; null stands for the empty text.
    void addAttribute(const wchar_t* name, const wchar_t* value);

    const wchar_t* name() const { return m_name; }
    const wchar_t* stateName() const { return m_stateName; }
    size_t attributeCount() const { return m_attributes.size(); }
    // The attribute at index (in the order of adding); the waypoint keeps it.
    const UXRAttributeBase* attribute(size_t index) const { return m_attributes.at(index).get(); }

    // Debugging text: "\tname:  <name>\n\tstate: <state>\n" and one "\t\tattr #: <i>: <attr>\n"
    // per attribute; "<no WP name>" and "<no state name>" stand in for null names.
    std::wstring toString() const;

    // A new client waypoint for one client call, which takes it; null when the name is null or
    // the client makes none. Without a state name it carries no state and no attributes.
    UXFWaypoint* createInternalWaypoint() const;

private:
    const wchar_t* m_name;
    const wchar_t* m_stateName;
    std::vector<std::unique_ptr<UXRAttributeBase>> m_attributes;
};

} // namespace kvo
