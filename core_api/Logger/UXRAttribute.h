#pragma once
// Typed attributes of a usage waypoint. The name is a pointer that is stored, not copied: it must
// outlive the attribute (callers pass string literals); a null name is allowed.

#include "core_api/CoreApiExport.h"

#include <cstdint>
#include <string>

class UXFAttribute;

namespace kvo {

class YMR_COREAPI_EXPORT UXRAttribute
{
public:
    virtual ~UXRAttribute();
    // A new client attribute with this name and value that the caller hands to a client state,
    // or null when the client makes none.
    virtual UXFAttribute* createInternalAttribute() const = 0;
};

class YMR_COREAPI_EXPORT UXRAttributeBase : public UXRAttribute
{
public:
    explicit UXRAttributeBase(const wchar_t* name) : m_name(name) {}
    // "<name> = <value>"; a null name reads "<no attr name>".
    virtual std::wstring toString() const = 0;
    const wchar_t* name() const { return m_name; }

protected:
    std::wstring nameText() const;

    const wchar_t* m_name;
};

class YMR_COREAPI_EXPORT UXRBoolAttribute : public UXRAttributeBase
{
public:
    UXRBoolAttribute(const wchar_t* name, bool value) : UXRAttributeBase(name), m_value(value) {}
    UXFAttribute* createInternalAttribute() const override;
    // The value as "true" or "false".
    std::wstring toString() const override;
    bool value() const { return m_value; }

private:
    bool m_value;
};

class YMR_COREAPI_EXPORT UXRIntAttribute : public UXRAttributeBase
{
public:
    UXRIntAttribute(const wchar_t* name, int64_t value) : UXRAttributeBase(name), m_value(value) {}
    UXFAttribute* createInternalAttribute() const override;
    std::wstring toString() const override;
    int64_t value() const { return m_value; }

private:
    int64_t m_value;
};

class YMR_COREAPI_EXPORT UXRDoubleAttribute : public UXRAttributeBase
{
public:
    UXRDoubleAttribute(const wchar_t* name, double value) : UXRAttributeBase(name), m_value(value) {}
    UXFAttribute* createInternalAttribute() const override;
    // The value in the stream's default notation: six significant digits.
    std::wstring toString() const override;
    double value() const { return m_value; }

private:
    double m_value;
};

class YMR_COREAPI_EXPORT UXRStringAttribute : public UXRAttributeBase
{
public:
    // The text is copied.
    UXRStringAttribute(const wchar_t* name, std::wstring value)
        : UXRAttributeBase(name), m_value(std::move(value))
    {
    }
    UXFAttribute* createInternalAttribute() const override;
    std::wstring toString() const override;
    const std::wstring& value() const { return m_value; }

private:
    std::wstring m_value;
};

} // namespace kvo
