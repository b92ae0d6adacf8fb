#pragma once
// One named, typed value of a usage state, as the usage-reporting client records it.

#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <string>

class UXFAttribute
{
public:
    enum Type
    {
        Bool,
        Int64,
        Double,
        String
    };

    // Each returns a new attribute that the caller owns until it hands it to UXFState::AddAttribute,
    // or null when name is null. The name and a string value are copied; a null string value
    // stands for the empty text.
    static UXFAttribute* Create(const wchar_t* name, bool value);
    static UXFAttribute* Create(const wchar_t* name, int64_t value);
    static UXFAttribute* Create(const wchar_t* name, double value);
    static UXFAttribute* Create(const wchar_t* name, const wchar_t* value);

    UXFAttribute(const UXFAttribute&) = delete;
    UXFAttribute& operator=(const UXFAttribute&) = delete;

    const std::wstring& Name() const { return m_name; }
    Type GetType() const { return m_type; }

    // {"name": ..., "type": "bool" | "int64" | "double" | "string", "value": ...}
    nlohmann::ordered_json ToJson() const;

private:
    UXFAttribute(const wchar_t* name, Type type);

    std::wstring m_name;
    Type m_type;
    bool m_bool = false;
    int64_t m_int = 0;
    double m_double = 0.0;
    std::wstring m_string;
};
