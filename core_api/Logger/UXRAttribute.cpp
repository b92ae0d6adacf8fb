/*
 * Turns each typed name and value into a new client attribute for reporting, or into one line of
 * debugging text. Both conversions only read the stored members, so they can be repeated in any
 * order.
 */
#include "core_api/Logger/UXRAttribute.h"

#include "UXRClient/UXFAttribute.h"

#include <locale>
#include <sstream>

namespace kvo {

UXRAttribute::~UXRAttribute() = default;

std::wstring UXRAttributeBase::nameText() const
{
    return m_name ? m_name : L"<no attr name>";
}

UXFAttribute* UXRBoolAttribute::createInternalAttribute() const
{
    return UXFAttribute::Create(m_name, m_value);
}

std::wstring UXRBoolAttribute::toString() const
{
    return nameText() + L" = " + (m_value ? L"true" : L"false");
}

UXFAttribute* UXRIntAttribute::createInternalAttribute() const
{
    return UXFAttribute::Create(m_name, m_value);
}

std::wstring UXRIntAttribute::toString() const
{
    return nameText() + L" = " + std::to_wstring(m_value);
}

UXFAttribute* UXRDoubleAttribute::createInternalAttribute() const
{
    return UXFAttribute::Create(m_name, m_value);
}

std::wstring UXRDoubleAttribute::toString() const
{
    std::wostringstream text;
    // The classic locale keeps the text independent of the global one: 1234.5 reads "1234.5", with
    // a dot and no digit grouping.
    text.imbue(std::locale::classic());
    text << m_value;
    return nameText() + L" = " + text.str();
}

UXFAttribute* UXRStringAttribute::createInternalAttribute() const
{
    return UXFAttribute::Create(m_name, m_value.c_str());
}

std::wstring UXRStringAttribute::toString() const
{
    return nameText() + L" = " + m_value;
}

} // namespace kvo
