/*
 * Holds the conversions, setters and ordering behind Value. Setters go through setKind, which
 * zeroes both numbers and empties the text or blob of the kind being left, so a new value is
 * stored only after that call. Readers switch on the kind and convert on the fly, and Compare
 * ranks kinds first and looks at contents only within one rank.
 */
#include "FdoBridge/Value.h"

#include "YMR_Core/StringUtils.h"

#include <cmath>
#include <cwchar>
#include <functional>
#include <sstream>

namespace fdo {

Value::Value(const wchar_t* text)
{
    if (text) {
        m_kind = Kind::Text;
        m_text = text;
    } else {
        m_kind = Kind::Null;
    }
}

Value Value::Null()
{
    Value v;
    v.m_kind = Kind::Null;
    return v;
}

void Value::SetString(const wchar_t* text)
{
    if (!text) {
        SetNull();
        return;
    }
    setKind(Kind::Text);
    m_text.assign(text);
}

void Value::SetString(const std::wstring& text)
{
    setKind(Kind::Text);
    m_text.assign(text);
}

void Value::SetUtf8(const char* text, size_t size)
{
    // Size 0 gives an empty text, not null. A single byte of 0x80 or more sends the whole input
    // through U2W, not just the rest after it.
    setKind(Kind::Text);
    size_t i = 0;
    while (i < size && static_cast<unsigned char>(text[i]) < 0x80) {
        ++i;
    }
    if (i < size) {
        m_text = kvo::U2W(text, size);
        return;
    }
    // Plain ASCII, the common case: widened in place.
    m_text.resize(size);
    for (i = 0; i < size; ++i) {
        m_text[i] = static_cast<wchar_t>(text[i]);
    }
}

void Value::SetBlob(const uint8_t* data, size_t size)
{
    // std::less orders pointers into unrelated arrays, which the built-in < does not promise.
    const std::less<const uint8_t*> before;
    if (m_kind == Kind::Blob && size > 0 && !before(data, m_blob.data()) &&
        before(data, m_blob.data() + m_blob.size())) {
        // Bytes of this very blob: assign may not read from the vector it writes.
        m_blob = std::vector<uint8_t>(data, data + size);
        return;
    }
    setKind(Kind::Blob);
    m_blob.assign(data, data + size);
}

void Value::SetBlob(std::vector<uint8_t> blob)
{
    setKind(Kind::Blob);
    m_blob = std::move(blob);
}

int64_t Value::convertToInt() const
{
    switch (m_kind) {
    case Kind::Int:
        return m_int;
    case Kind::Real:
        // The cast drops the fraction, so -2.7 gives -2; infinities and NaN have no integer form
        // and give 0.
        return std::isfinite(m_real) ? static_cast<int64_t>(m_real) : 0;
    case Kind::Text:
        // Parses the leading number only: "12abc" gives 12, "abc" gives 0.
        return static_cast<int64_t>(std::wcstoll(m_text.c_str(), nullptr, 10));
    default:
        return 0;
    }
}

double Value::AsReal() const
{
    switch (m_kind) {
    case Kind::Int:
        return static_cast<double>(m_int);
    case Kind::Real:
        return m_real;
    case Kind::Text:
        return std::wcstod(m_text.c_str(), nullptr);
    default:
        return 0.0;
    }
}

namespace {

// The decimal digits of value, ending at end; the first of them.
wchar_t* decimalDigits(int64_t value, wchar_t* end)
{
    // By hand: std::to_wstring goes through swprintf, a cost per row where ids become texts.
    wchar_t* p = end;
    // Negating in unsigned arithmetic also works for the smallest int64_t, whose magnitude, 2^63,
    // does not fit a signed one.
    uint64_t magnitude = value < 0 ? 0 - static_cast<uint64_t>(value) : static_cast<uint64_t>(value);
    // The body runs once even for 0, which so yields "0". The longest result is 19 digits and a
    // sign, within the callers' 24 places.
    do {
        *--p = static_cast<wchar_t>(L'0' + magnitude % 10);
        magnitude /= 10;
    } while (magnitude != 0);
    if (value < 0) {
        *--p = L'-';
    }
    return p;
}

} // namespace

void Value::MakeText()
{
    if (m_kind == Kind::Int) {
        wchar_t digits[24];
        // The digits are made before setKind, which resets m_int to 0.
        wchar_t* first = decimalDigits(m_int, digits + 24);
        setKind(Kind::Text);
        m_text.assign(first, digits + 24);
    } else if (m_kind == Kind::Real) {
        std::wstring text = AsText();
        setKind(Kind::Text);
        m_text.swap(text);
    }
}

std::wstring Value::AsText() const
{
    switch (m_kind) {
    case Kind::Int: {
        wchar_t digits[24];
        return std::wstring(decimalDigits(m_int, digits + 24), digits + 24);
    }
    case Kind::Real: {
        // Shortest form that reads back to the same double.
        std::wostringstream out;
        out.precision(17);
        out << m_real;
        std::wostringstream shortOut;
        shortOut.precision(15);
        shortOut << m_real;
        // 15 digits are kept if they parse back to the same double: 0.1 stays "0.1", but 0.1 + 0.2
        // would read back as 0.3 and so becomes "0.30000000000000004".
        return std::wcstod(shortOut.str().c_str(), nullptr) == m_real ? shortOut.str() : out.str();
    }
    case Kind::Text:
        return m_text;
    default:
        return {};
    }
}

const wchar_t* Value::CachedStringPtr() const
{
    switch (m_kind) {
    case Kind::Text:
        return m_text.c_str();
    case Kind::Int:
    case Kind::Real:
        // Numbers have no stored text, so each call rebuilds it here; the member keeps the
        // returned pointer alive.
        m_cache = AsText();
        return m_cache.c_str();
    default:
        return nullptr;
    }
}

int Value::KindRank(Kind kind)
{
    switch (kind) {
    case Value::Kind::Empty:
    case Value::Kind::Null:
        return 0;
    case Value::Kind::Int:
    case Value::Kind::Real:
        return 1;
    case Value::Kind::Text:
        return 2;
    case Value::Kind::Blob:
        return 3;
    }
    return 0;
}

template <typename T> static int cmp(const T& a, const T& b)
{
    return a < b ? -1 : (b < a ? 1 : 0);
}

int Value::Compare(const Value& a, const Value& b)
{
    const int ra = KindRank(a.m_kind);
    const int rb = KindRank(b.m_kind);
    if (ra != rb) {
        return ra < rb ? -1 : 1;
    }
    switch (ra) {
    case 1:
        // Two integers are compared as such, since a double cannot tell 2^53 from 2^53 + 1.
        if (a.m_kind == Kind::Int && b.m_kind == Kind::Int) {
            return cmp(a.m_int, b.m_int);
        }
        return cmp(a.AsReal(), b.AsReal());
    case 2:
        return cmp(a.m_text, b.m_text);
    case 3:
        // Byte by byte; a blob that is a prefix of another comes first.
        return cmp(a.m_blob, b.m_blob);
    default:
        return 0;
    }
}

} // namespace fdo
