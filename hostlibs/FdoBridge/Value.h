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

    // The setters keep the value's text and blob buffers: a row read over and over does not
    // allocate once its buffers are large enough.
    void Clear() { setKind(Kind::Empty); }
    void SetNull() { setKind(Kind::Null); }
    void SetInt(int64_t value)
    {
        setKind(Kind::Int);
        m_int = value;
    }
    void SetReal(double value)
    {
        setKind(Kind::Real);
        m_real = value;
    }
    void SetString(const wchar_t* text);
    void SetString(const std::wstring& text);
    // The text from UTF-8 bytes.
    void SetUtf8(const char* text, size_t size);
    void SetBlob(const uint8_t* data, size_t size);
    void SetBlob(std::vector<uint8_t> blob);
    // A number becomes its text form (AsText's), in the value's own text room; other kinds stay.
    void MakeText();

    // Conversions: numbers convert to each other, texts are parsed (0 when not a number),
    // null and blobs give 0. Integers inline: a query reads each row's identity through it.
    int64_t AsInt() const { return m_kind == Kind::Int ? m_int : convertToInt(); }
    double AsReal() const;
    // The text form: the text itself, numbers in decimal, empty for null and blobs.
    std::wstring AsText() const;
    std::wstring AsString() const { return AsText(); }
    // The text form for the kinds that have one (text, integer, double), else null. The
    // pointer stays valid until the value changes.
    const wchar_t* CachedStringPtr() const;
    // The text of a text value, whole (empty for other kinds).
    const std::wstring& Text() const { return m_text; }
    // The bytes of a blob (empty for other kinds).
    const std::vector<uint8_t>& Blob() const { return m_blob; }

    // Orders the two values; negative, 0 or positive.
    static int Compare(const Value& a, const Value& b);
    // Ordering of the kinds: null and empty, then numbers, then texts, then blobs (0 to 3).
    static int KindRank(Kind kind);
    bool operator<(const Value& o) const { return Compare(*this, o) < 0; }
    bool operator==(const Value& o) const { return Compare(*this, o) == 0; }
    bool operator!=(const Value& o) const { return Compare(*this, o) != 0; }

private:
    // AsInt of the kinds other than integers.
    int64_t convertToInt() const;
    // Changes the kind; the text and blob of other kinds are emptied (their room is kept).
    void setKind(Kind kind)
    {
        if (m_kind == Kind::Text && kind != Kind::Text) {
            m_text.clear();
        } else if (m_kind == Kind::Blob && kind != Kind::Blob) {
            m_blob.clear();
        }
        m_kind = kind;
        m_int = 0;
        m_real = 0.0;
    }

    Kind m_kind = Kind::Empty;
    int64_t m_int = 0;
    double m_real = 0.0;
    std::wstring m_text;
    std::vector<uint8_t> m_blob;
    mutable std::wstring m_cache;
};

} // namespace fdo
