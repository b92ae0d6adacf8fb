#pragma once
// A coordinate system as a source states it: a name, a code and a WKT text (each may be empty).

#include <string>

namespace fdo {

class CoordSys
{
public:
    CoordSys() = default;
    // Null texts count as empty.
    CoordSys(const wchar_t* name, const wchar_t* code, const wchar_t* wkt)
        : m_name(name ? name : L""), m_code(code ? code : L""), m_wkt(wkt ? wkt : L"")
    {
    }

    const std::wstring& Name() const { return m_name; }
    const std::wstring& Code() const { return m_code; }
    const std::wstring& Wkt() const { return m_wkt; }
    bool IsEmpty() const { return m_name.empty() && m_code.empty() && m_wkt.empty(); }

private:
    std::wstring m_name;
    std::wstring m_code;
    std::wstring m_wkt;
};

} // namespace fdo
