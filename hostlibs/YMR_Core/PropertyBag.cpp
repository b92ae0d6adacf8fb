/*
 * Holds named, typed values in a sorted map and converts them to and from a line-based text.
 * Numbers and booleans are kept as text: SetValue formats them, GetValue parses them, and Encode
 * writes them as they stand. Decode checks each value against its type letter while it fills a
 * separate bag, which replaces the caller's only after the last line has passed.
 */
#include "YMR_Core/PropertyBag.h"

#include <cerrno>
#include <cstdlib>
#include <cwchar>
#include <sstream>
#include <vector>

namespace kvo {

namespace {
const wchar_t* const kHeader = L"PropertyBag/1";

// Leaves no raw TAB, CR or LF in the result, so Decode can cut lines and fields first and unescape
// afterwards. The backslash is doubled so that a backslash followed by the letter t in a text is
// not read back as a TAB.
std::wstring escape(const std::wstring& text)
{
    std::wstring out;
    for (wchar_t c : text) {
        switch (c) {
        case L'\\':
            out += L"\\\\";
            break;
        case L'\t':
            out += L"\\t";
            break;
        case L'\r':
            out += L"\\r";
            break;
        case L'\n':
            out += L"\\n";
            break;
        default:
            out += c;
        }
    }
    return out;
}

// Splits a line at its unescaped TABs and unescapes the fields; false on a broken escape.
bool splitFields(const std::wstring& line, std::vector<std::wstring>& fields)
{
    // Starts with one empty field, so a line that ends in a TAB yields an empty last field. Decode
    // relies on this: name TAB l TAB x TAB gives four fields, the fourth empty.
    fields.assign(1, std::wstring());
    for (size_t i = 0; i < line.size(); ++i) {
        const wchar_t c = line[i];
        if (c == L'\t') {
            fields.emplace_back();
        } else if (c == L'\\') {
            // Steps onto the character after the backslash; a backslash that ends the line has
            // none.
            if (++i == line.size()) {
                return false;
            }
            switch (line[i]) {
            case L'\\':
                fields.back() += L'\\';
                break;
            case L't':
                fields.back() += L'\t';
                break;
            case L'r':
                fields.back() += L'\r';
                break;
            case L'n':
                fields.back() += L'\n';
                break;
            default:
                return false;
            }
        } else {
            fields.back() += c;
        }
    }
    return true;
}

bool parseInt(const std::wstring& text, int64_t& value)
{
    if (text.empty()) {
        return false;
    }
    wchar_t* end = nullptr;
    // wcstoll sets errno on overflow but does not clear it on success, so an old error would
    // reject a good number. 9223372036854775808, one above the int64_t maximum, is refused here;
    // "12x" is refused because end stops at the x.
    errno = 0;
    const long long v = std::wcstoll(text.c_str(), &end, 10);
    if (errno != 0 || *end != 0) {
        return false;
    }
    value = v;
    return true;
}

// The whole text must be a number. wcstod also reads "inf" and "nan", so these pass.
bool parseDouble(const std::wstring& text, double& value)
{
    if (text.empty()) {
        return false;
    }
    wchar_t* end = nullptr;
    const double v = std::wcstod(text.c_str(), &end);
    if (*end != 0) {
        return false;
    }
    value = v;
    return true;
}
} // namespace

bool PropertyBag::Decode(const std::wstring& text, PropertyBag& bag)
{
    std::wistringstream in(text);
    std::wstring line;
    if (!std::getline(in, line)) {
        return false;
    }
    // A CR inside a value is escaped, so a raw one at the end belongs to a CR LF line end.
    if (!line.empty() && line.back() == L'\r') {
        line.pop_back();
    }
    if (line != kHeader) {
        return false;
    }
    PropertyBag result;
    std::vector<std::wstring> fields;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == L'\r') {
            line.pop_back();
        }
        if (line.empty()) {
            continue;
        }
        // Even an empty text has its third field, as Encode writes the TAB after the type. The
        // type must be a single character because the switch below works on it alone.
        if (!splitFields(line, fields) || fields.size() < 3 || fields[1].size() != 1) {
            return false;
        }
        Entry e;
        e.type = fields[1][0];
        int64_t i = 0;
        double d = 0;
        switch (e.type) {
        case L's':
            e.text = fields[2];
            break;
        case L'i':
            if (!parseInt(fields[2], i)) {
                return false;
            }
            // Keeps the text as it was read, not the parsed number: "007" is encoded as "007"
            // again.
            e.text = fields[2];
            break;
        case L'b':
            if (fields[2] != L"0" && fields[2] != L"1") {
                return false;
            }
            e.text = fields[2];
            break;
        case L'd':
            if (!parseDouble(fields[2], d)) {
                return false;
            }
            e.text = fields[2];
            break;
        case L'm':
            // name, type, then key/value pairs, each item followed by a TAB (so one empty
            // field closes the line).
            if ((fields.size() - 3) % 2 != 0 || !fields.back().empty()) {
                return false;
            }
            // The bound leaves out the closing empty field: with five fields the loop runs once,
            // for k = 2, and field 4 is not taken as a key. A repeated key keeps its last value.
            for (size_t k = 2; k + 1 < fields.size(); k += 2) {
                e.map[fields[k]] = fields[k + 1];
            }
            break;
        case L'l':
            // name, type, then the items, each followed by a TAB.
            if (!fields.back().empty()) {
                return false;
            }
            // Skips name and type in front and the empty field behind; an empty list has three
            // fields and gives an empty range.
            e.list.assign(fields.begin() + 2, fields.end() - 1);
            break;
        default:
            return false;
        }
        // A fourth field on a single value means a TAB that was not escaped.
        if (e.type != L'm' && e.type != L'l' && fields.size() != 3) {
            return false;
        }
        // When a name occurs twice, the later line wins.
        result.m_values[fields[0]] = std::move(e);
    }
    bag = std::move(result);
    return true;
}

// Writes the lines in name order, so equal contents give equal text. Map and list items each end
// with a TAB, single values do not, and Decode checks for exactly this.
std::wstring PropertyBag::Encode() const
{
    std::wstring out = kHeader;
    out += L"\n";
    for (const auto& [name, e] : m_values) {
        out += escape(name) + L"\t" + e.type + L"\t";
        if (e.type == L'm') {
            for (const auto& [k, v] : e.map) {
                out += escape(k) + L"\t" + escape(v) + L"\t";
            }
        } else if (e.type == L'l') {
            for (const auto& item : e.list) {
                out += escape(item) + L"\t";
            }
        } else {
            out += escape(e.text);
        }
        out += L"\n";
    }
    return out;
}

// Replaces an earlier value of the same name whatever its type was, as the other overloads do.
void PropertyBag::SetValue(const std::wstring& name, const std::wstring& value)
{
    m_values[name] = Entry{L's', value, {}, {}};
}

void PropertyBag::SetValue(const std::wstring& name, int64_t value)
{
    m_values[name] = Entry{L'i', std::to_wstring(value), {}, {}};
}

// A wide string literal would convert to bool before std::wstring; the const wchar_t* overload in
// the class keeps literals out of here.
void PropertyBag::SetValue(const std::wstring& name, bool value)
{
    m_values[name] = Entry{L'b', value ? L"1" : L"0", {}, {}};
}

void PropertyBag::SetValue(const std::wstring& name, double value)
{
    std::wostringstream s;
    // 17 significant digits are enough to tell any two doubles apart: 0.1 is stored as
    // 0.10000000000000001. A whole number such as 3.0 becomes "3" but keeps type d.
    s.precision(17);
    s << value;
    m_values[name] = Entry{L'd', s.str(), {}, {}};
}

void PropertyBag::SetValue(const std::wstring& name, const StringMap& value)
{
    m_values[name] = Entry{L'm', std::wstring(), value, {}};
}

void PropertyBag::SetValue(const std::wstring& name, const StringList& value)
{
    m_values[name] = Entry{L'l', std::wstring(), {}, value};
}

// Gives null for a missing name and for another type alike. The pointer leads into m_values, so
// use it before the bag changes.
const PropertyBag::Entry* PropertyBag::find(const std::wstring& name, wchar_t type) const
{
    const auto it = m_values.find(name);
    return it != m_values.end() && it->second.type == type ? &it->second : nullptr;
}

bool PropertyBag::GetValue(const std::wstring& name, std::wstring& value) const
{
    const Entry* e = find(name, L's');
    if (e) {
        value = e->text;
    }
    return e != nullptr;
}

bool PropertyBag::GetValue(const std::wstring& name, int64_t& value) const
{
    const Entry* e = find(name, L'i');
    // parseInt writes to value only when it succeeds, which leaves the caller's variable untouched
    // otherwise.
    return e && parseInt(e->text, value);
}

bool PropertyBag::GetValue(const std::wstring& name, int& value) const
{
    int64_t v = 0;
    if (!GetValue(name, v)) {
        return false;
    }
    value = static_cast<int>(v);
    return true;
}

bool PropertyBag::GetValue(const std::wstring& name, bool& value) const
{
    const Entry* e = find(name, L'b');
    if (e) {
        value = e->text == L"1";
    }
    return e != nullptr;
}

bool PropertyBag::GetValue(const std::wstring& name, double& value) const
{
    const Entry* e = find(name, L'd');
    if (!e) {
        // An integer entry "5" reads as 5.0; the reverse does not hold, as the integer overloads
        // look for type i only.
        e = find(name, L'i');
    }
    return e && parseDouble(e->text, value);
}

bool PropertyBag::GetValue(const std::wstring& name, StringMap& value) const
{
    const Entry* e = find(name, L'm');
    if (e) {
        value = e->map;
    }
    return e != nullptr;
}

bool PropertyBag::GetValue(const std::wstring& name, StringList& value) const
{
    const Entry* e = find(name, L'l');
    if (e) {
        value = e->list;
    }
    return e != nullptr;
}

} // namespace kvo
