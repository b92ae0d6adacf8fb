#pragma once
// One value of a row or an expression: nothing, null, a 64-bit integer, a double, a wide text or
// a byte blob. "Empty" means that no value was given (a column left unset); "null" is the value
// NULL. Both count as null for IsNull.
//
// Values are ordered as SQLite orders them: empty and null first, then numbers (integers and
// doubles compared by value), then texts, then blobs; equality follows that order.

#include <cstdint>
#include <string>
#include <vector>

namespace fdo {

class Value
{
public:
    enum class Kind
    {
        Empty,
        Null,
        Int,
        Real,
        Text,
        Blob
    };

    Value() = default;
    Value(int value) : m_kind(Kind::Int), m_int(value) {}
    Value(int64_t value) : m_kind(Kind::Int), m_int(value) {}
    Value(double value) : m_kind(Kind::Real), m_real(value) {}
    Value(const wchar_t* text); // null text: null value
    Value(const std::wstring& text) : m_kind(Kind::Text), m_text(text) {}
    Value(std::vector<uint8_t> blob) : m_kind(Kind::Blob), m_blob(std::move(blob)) {}
    static Value Null();

    Kind kind() const { return m_kind; }
    bool IsEmpty() const { return m_kind == Kind::Empty; }
    bool IsNull() const { return m_kind == Kind::Empty || m_kind == Kind::Null; }
    bool IsNumber() const { return m_kind == Kind::Int || m_kind == Kind::Real; }

    void Clear() { *this = Value(); }
    void SetNull() { *this = Null(); }
    void SetInt(int64_t value) { *this = Value(value); }
    void SetReal(double value) { *this = Value(value); }
    void SetString(const wchar_t* text) { *this = Value(text); }
    void SetString(const std::wstring& text) { *this = Value(text); }
    void SetBlob(const uint8_t* data, size_t size);
    void SetBlob(std::vector<uint8_t> blob) { *this = Value(std::move(blob)); }

    // Conversions: numbers convert to each other, texts are parsed (0 when not a number),
    // null and blobs give 0.
    int64_t AsInt() const;
    double AsReal() const;
    // The text form: the text itself, numbers in decimal, empty for null and blobs.
    std::wstring AsText() const;
    std::wstring AsString() const { return AsText(); }
    // The text form for the kinds that have one (text, integer, double), else null. The
    // pointer stays valid until the value changes.
    const wchar_t* CachedStringPtr() const;
    // The bytes of a blob (empty for other kinds).
    const std::vector<uint8_t>& Blob() const { return m_blob; }

    // Orders the two values; negative, 0 or positive.
    static int Compare(const Value& a, const Value& b);
    bool operator<(const Value& o) const { return Compare(*this, o) < 0; }
    bool operator==(const Value& o) const { return Compare(*this, o) == 0; }
    bool operator!=(const Value& o) const { return Compare(*this, o) != 0; }

private:
    Kind m_kind = Kind::Empty;
    int64_t m_int = 0;
    double m_real = 0.0;
    std::wstring m_text;
    std::vector<uint8_t> m_blob;
    mutable std::wstring m_cache;
};

} // namespace fdo
