/*
 * Implements the document tree as one value type whose type tag decides which field counts. Const
 * access falls back to a shared null, while writing access reshapes the value through toArray or
 * toObject and adds what is missing. Object members sit in a vector, which keeps their order but
 * makes each key lookup a linear search. The typed getters convert through the strict number
 * parsers at the top.
 */
#include "YMR_Core/Dom.h"

#include "YMR_Core/StringUtils.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cwctype>

namespace kvo {

namespace {

// A text that holds one number in full (blanks around it and a leading "+" allowed).
template <typename T> bool parseWhole(const std::wstring& text, T& value)
{
    const std::string s = W2U(StringUtils::Trim(text));
    const char* first = s.c_str();
    const char* last = first + s.size();
    // std::from_chars does not accept a leading plus, so it is skipped by hand.
    if (first != last && *first == '+') {
        ++first;
    }
    const auto r = std::from_chars(first, last, value);
    // The parser must have stopped exactly at the end: "12" passes, while "12abc", an empty text
    // and an out-of-range number fail.
    return first != last && r.ec == std::errc() && r.ptr == last;
}

bool parseNumber(const std::wstring& text, double& value)
{
    // std::from_chars also reads "inf" and "nan", which must not count as numbers here.
    return parseWhole(text, value) && std::isfinite(value);
}

bool parseInteger(const std::wstring& text, int64_t& value)
{
    return parseWhole(text, value);
}

bool doubleToInt(double d, int64_t& value)
{
    // 2^63 is exact in a double; the range check keeps the conversion defined.
    if (!std::isfinite(d) || d >= 9223372036854775808.0 || d < -9223372036854775808.0) {
        return false;
    }
    // The cast drops the fraction toward zero, so -2.7 becomes -2.
    value = static_cast<int64_t>(d);
    return true;
}

std::wstring doubleText(double d)
{
    char buf[32];
    // Without a precision, std::to_chars writes the shortest text that reads back to the same
    // double, which fits in 32 characters.
    const auto r = std::to_chars(buf, buf + sizeof buf, d);
    return std::wstring(buf, r.ptr);
}

} // namespace

const Dom& Dom::nullValue()
{
    // One shared instance lets const access return a reference even when nothing was found.
    static const Dom null;
    return null;
}

size_t Dom::size() const
{
    return m_type == Array ? m_elements.size() : m_type == Object ? m_members.size() : 0;
}

const Dom* Dom::find(const std::wstring& key) const
{
    if (m_type != Object) {
        return nullptr;
    }
    for (const auto& m : m_members) {
        if (m.first == key) {
            return &m.second;
        }
    }
    return nullptr;
}

bool Dom::has(const std::wstring& key) const
{
    return find(key) != nullptr;
}

const Dom& Dom::operator[](const std::wstring& key) const
{
    const Dom* d = find(key);
    return d ? *d : nullValue();
}

Dom& Dom::operator[](const std::wstring& key)
{
    toObject();
    if (const Dom* d = find(key)) {
        // Casting const away is allowed because this method is itself non-const, so the member
        // found is modifiable.
        return const_cast<Dom&>(*d);
    }
    // Adding a member may reallocate the vector, which invalidates references to other members
    // obtained earlier.
    m_members.emplace_back(key, Dom());
    return m_members.back().second;
}

const Dom& Dom::at(size_t index) const
{
    if (m_type == Array && index < m_elements.size()) {
        return m_elements[index];
    }
    if (m_type == Object && index < m_members.size()) {
        return m_members[index].second;
    }
    return nullValue();
}

Dom& Dom::at(size_t index)
{
    // Objects are handled before toArray, which would otherwise discard their members.
    if (m_type == Object && index < m_members.size()) {
        return m_members[index].second;
    }
    toArray();
    if (index >= m_elements.size()) {
        // Index 3 on an array of one element grows it to four, with nulls in between.
        m_elements.resize(index + 1);
    }
    return m_elements[index];
}

const std::wstring& Dom::keyAt(size_t index) const
{
    static const std::wstring none;
    return m_type == Object && index < m_members.size() ? m_members[index].first : none;
}

Dom& Dom::append()
{
    return append(Dom());
}

Dom& Dom::append(const Dom& value)
{
    // Copy first: value may live inside this array.
    Dom copy = value;
    toArray();
    m_elements.push_back(std::move(copy));
    return m_elements.back();
}

bool Dom::insert(size_t index, const Dom& value)
{
    if (m_type != Array) {
        return false;
    }
    // As in append, the copy protects against a value that lives inside this array.
    Dom copy = value;
    // The index is clamped to the size, so 9 on three elements inserts at the end.
    m_elements.insert(m_elements.begin() + static_cast<std::ptrdiff_t>(std::min(index, m_elements.size())),
                      std::move(copy));
    return true;
}

bool Dom::remove(const std::wstring& key)
{
    if (m_type != Object) {
        return false;
    }
    for (auto it = m_members.begin(); it != m_members.end(); ++it) {
        if (it->first == key) {
            // Erasing invalidates the iterator, so the loop must not go on; keys are unique, so
            // one removal is enough.
            m_members.erase(it);
            return true;
        }
    }
    return false;
}

bool Dom::removeAt(size_t index)
{
    if (m_type == Array && index < m_elements.size()) {
        m_elements.erase(m_elements.begin() + static_cast<std::ptrdiff_t>(index));
        return true;
    }
    if (m_type == Object && index < m_members.size()) {
        m_members.erase(m_members.begin() + static_cast<std::ptrdiff_t>(index));
        return true;
    }
    return false;
}

Dom& Dom::toArray()
{
    if (m_type != Array) {
        *this = Dom(Array);
    }
    return *this;
}

Dom& Dom::toObject()
{
    if (m_type != Object) {
        *this = Dom(Object);
    }
    return *this;
}

std::wstring Dom::asString(const std::wstring& def) const
{
    switch (m_type) {
    case String:
        return m_string;
    case Integer:
        return std::to_wstring(m_int);
    case Double:
        // Infinity and NaN have no JSON spelling, so they give the default.
        return std::isfinite(m_double) ? doubleText(m_double) : def;
    case Bool:
        return m_bool ? L"true" : L"false";
    default:
        return def;
    }
}

int64_t Dom::asInt(int64_t def) const
{
    int64_t v = 0;
    double d = 0;
    switch (m_type) {
    case Integer:
        return m_int;
    case Double:
        return doubleToInt(m_double, v) ? v : def;
    case String:
        // The integer parse comes first to keep all 64 bits: "9007199254740993" would lose its
        // last digit as a double. Texts such as "2.7" or "1e3" take the second path and give 2 and
        // 1000.
        if (parseInteger(m_string, v)) {
            return v;
        }
        return parseNumber(m_string, d) && doubleToInt(d, v) ? v : def;
    default:
        return def;
    }
}

double Dom::asDouble(double def) const
{
    double d = 0;
    switch (m_type) {
    case Integer:
        // Beyond 2^53 in magnitude the conversion may round to a neighbouring value.
        return static_cast<double>(m_int);
    case Double:
        return m_double;
    case String:
        return parseNumber(m_string, d) ? d : def;
    default:
        return def;
    }
}

bool Dom::asBool(bool def) const
{
    if (m_type == Bool) {
        return m_bool;
    }
    // Numbers are not converted: 1 and the text "1" both give the default.
    if (m_type == String) {
        const std::wstring t = StringUtils::ToLower(StringUtils::Trim(m_string));
        if (t == L"true") {
            return true;
        }
        if (t == L"false") {
            return false;
        }
    }
    return def;
}

bool Dom::operator==(const Dom& other) const
{
    if (isNumber() && other.isNumber()) {
        // Two integers compare exactly; only a mixed or double pair goes through double, where
        // large integers may round.
        if (m_type == Integer && other.m_type == Integer) {
            return m_int == other.m_int;
        }
        return asDouble() == other.asDouble();
    }
    if (m_type != other.m_type) {
        return false;
    }
    switch (m_type) {
    case Null:
        return true;
    case Bool:
        return m_bool == other.m_bool;
    case String:
        return m_string == other.m_string;
    case Array:
        return m_elements == other.m_elements;
    case Object:
        // With equal counts and unique keys, finding each member in the other object proves that
        // both hold the same keys.
        if (m_members.size() != other.m_members.size()) {
            return false;
        }
        for (const auto& m : m_members) {
            const Dom* o = other.find(m.first);
            if (!o || !(*o == m.second)) {
                return false;
            }
        }
        return true;
    default:
        return false;
    }
}

} // namespace kvo
