#pragma once
// Named values of the host's older settings records: texts, integers, booleans, doubles,
// text-to-text maps and text lists. The text form (Encode/Decode) is line based:
//   "PropertyBag/1", then one line per value: name TAB type TAB value
// with type s, i, b, d, m or l; a map's value is its keys and values, a list's its items,
// each followed by a TAB.
// Backslash, TAB, CR and LF inside names and texts are escaped as \\ \t \r \n.

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace kvo {

class PropertyBag
{
public:
    using StringMap = std::map<std::wstring, std::wstring>;
    using StringList = std::vector<std::wstring>;

    // Parses the text form into bag (replacing what it held); false, bag unchanged, for any
    // text that is not a complete bag in this form.
    static bool Decode(const std::wstring& text, PropertyBag& bag);
    std::wstring Encode() const;

    void SetValue(const std::wstring& name, const std::wstring& value);
    void SetValue(const std::wstring& name, const wchar_t* value) { SetValue(name, std::wstring(value)); }
    void SetValue(const std::wstring& name, int64_t value);
    void SetValue(const std::wstring& name, int value) { SetValue(name, static_cast<int64_t>(value)); }
    void SetValue(const std::wstring& name, bool value);
    void SetValue(const std::wstring& name, double value);
    void SetValue(const std::wstring& name, const StringMap& value);
    void SetValue(const std::wstring& name, const StringList& value);

    // False (value untouched) when the name is missing or holds another type; integers also
    // read as doubles.
    bool GetValue(const std::wstring& name, std::wstring& value) const;
    bool GetValue(const std::wstring& name, int64_t& value) const;
    bool GetValue(const std::wstring& name, int& value) const;
    bool GetValue(const std::wstring& name, bool& value) const;
    bool GetValue(const std::wstring& name, double& value) const;
    bool GetValue(const std::wstring& name, StringMap& value) const;
    bool GetValue(const std::wstring& name, StringList& value) const;

    bool Has(const std::wstring& name) const { return m_values.count(name) != 0; }
    size_t Count() const { return m_values.size(); }

private:
    struct Entry
    {
        wchar_t type = L's';
        std::wstring text; // s: the text; i, b, d: the number as text
        StringMap map;
        StringList list;
    };
    const Entry* find(const std::wstring& name, wchar_t type) const;

    std::map<std::wstring, Entry> m_values;
};

} // namespace kvo
