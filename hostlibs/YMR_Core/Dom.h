#pragma once
// A JSON-like document tree: null, bool, 64-bit integer, double, text, array, object. Objects
// keep their members in the order they were added. Texts are wide here and UTF-8 in files.
//
// Reading never fails: a missing key or index gives a null value, and the typed getters give
// their default for a value they cannot convert. Writing access makes the value the shape it
// needs: a key on a value that is not an object turns it into an empty object first, an index
// on a value that is neither array nor object turns it into an empty array (what it held is
// discarded), and an index past the end of an array grows it with nulls.

#include <cstddef>
#include <cstdint>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

namespace kvo {

class Dom
{
public:
    enum DomType
    {
        Object = 0,
        Array = 1,
        String = 2,
        Integer = 3,
        Double = 4,
        Bool = 5,
        Null = 6
    };

    Dom() = default;
    // An empty value of the type (0, false, empty text, empty array or object).
    explicit Dom(DomType type) : m_type(type) {}
    Dom(const std::wstring& text) : m_type(String), m_string(text) {}
    // A null pointer gives a null value.
    Dom(const wchar_t* text) : m_type(text ? String : Null), m_string(text ? text : L"") {}
    Dom(const char*) = delete; // say whether the bytes are UTF-8: use a wide text
    Dom(bool value) : m_type(Bool), m_bool(value) {}
    Dom(double value) : m_type(Double), m_double(value) {}
    // Any integer; unsigned values above the 64-bit signed range are kept as doubles.
    template <typename T, std::enable_if_t<std::is_integral_v<T> && !std::is_same_v<T, bool>, int> = 0>
    Dom(T value)
    {
        if constexpr (std::is_unsigned_v<T> && sizeof(T) >= sizeof(int64_t)) {
            if (value > static_cast<T>(INT64_MAX)) {
                m_type = Double;
                m_double = static_cast<double>(value);
                return;
            }
        }
        m_type = Integer;
        m_int = static_cast<int64_t>(value);
    }

    DomType type() const { return m_type; }
    bool isNull() const { return m_type == Null; }
    bool isObject() const { return m_type == Object; }
    bool isArray() const { return m_type == Array; }
    bool isString() const { return m_type == String; }
    bool isInt() const { return m_type == Integer; }
    bool isDouble() const { return m_type == Double; }
    bool isNumber() const { return m_type == Integer || m_type == Double; }
    bool isBool() const { return m_type == Bool; }

    // Number of members or elements; 0 for other values.
    size_t size() const;
    bool has(const std::wstring& key) const;

    // The member of the key (a null value when missing).
    const Dom& operator[](const std::wstring& key) const;
    // The member of the key, added as null at the end when missing.
    Dom& operator[](const std::wstring& key);
    const Dom& operator[](const wchar_t* key) const { return (*this)[std::wstring(key)]; }
    Dom& operator[](const wchar_t* key) { return (*this)[std::wstring(key)]; }
    // Element i of an array, or the value of member i of an object (a null value past the end).
    template <typename I, std::enable_if_t<std::is_integral_v<I>, int> = 0>
    const Dom& operator[](I index) const
    {
        return isNegative(index) ? nullValue() : at(static_cast<size_t>(index));
    }
    template <typename I, std::enable_if_t<std::is_integral_v<I>, int> = 0> Dom& operator[](I index)
    {
        return isNegative(index) ? (*this = Dom(Array)) : at(static_cast<size_t>(index));
    }
    // Key of member i; empty for other values or past the end.
    const std::wstring& keyAt(size_t index) const;

    // A new last element (null, or a copy of value); a value that is not an array becomes one.
    Dom& append();
    Dom& append(const Dom& value);
    // Inserts before element index of an array (at the end when index is past it); false when
    // this is not an array.
    bool insert(size_t index, const Dom& value);
    // False when there was nothing to remove.
    bool remove(const std::wstring& key);
    bool removeAt(size_t index);
    // Makes the value an empty array or object unless it already is one; returns it.
    Dom& toArray();
    Dom& toObject();
    // Makes the value null.
    void clear() { *this = Dom(); }

    // Text of a text; numbers and bools as JSON writes them; default for the others.
    std::wstring asString(const std::wstring& def = std::wstring()) const;
    // Integers; doubles truncated toward zero when in range; texts that hold a number in full.
    int64_t asInt(int64_t def = 0) const;
    // Numbers; texts that hold a number in full.
    double asDouble(double def = 0.0) const;
    // Bools; the texts "true" and "false" (any case).
    bool asBool(bool def = false) const;

    // Deep equality: object members compare by key whatever their order; an integer equals a
    // double of the same value.
    bool operator==(const Dom& other) const;
    bool operator!=(const Dom& other) const { return !(*this == other); }

    static const Dom& nullValue();

private:
    template <typename I> static bool isNegative(I index)
    {
        if constexpr (std::is_signed_v<I>) {
            return index < 0;
        }
        return false;
    }
    const Dom& at(size_t index) const;
    Dom& at(size_t index);
    const Dom* find(const std::wstring& key) const;

    DomType m_type = Null;
    bool m_bool = false;
    int64_t m_int = 0;
    double m_double = 0.0;
    std::wstring m_string;
    std::vector<Dom> m_elements;
    std::vector<std::pair<std::wstring, Dom>> m_members;
};

} // namespace kvo
