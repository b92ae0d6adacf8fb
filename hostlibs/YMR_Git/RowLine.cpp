/*
 * Turns a row's values into one line of JSON and back without losing their storage class. Write
 * sorts the columns and feeds them to a RowLineWriter, which appends to one buffer between Begin
 * and End; Parse reads the line with a JSON parser and maps each member back to a StoredValue.
 * Values that plain JSON cannot carry travel as an object with a single tag member, so both
 * directions must agree on the tags "$real", "$blob" and "$text".
 */
#include "YMR_Git/RowLine.h"

#include "YMR_Git/GitText.h"
#include <QByteArray>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <set>

namespace kvo {

namespace {

// Writes {"tag":"base64"}. The tag goes in unescaped, so it must be plain text; base64 has no
// character that JSON escapes. fromRawData does not copy, so data has to stay alive until toBase64
// has run, which it does within the same statement.
void appendBase64Object(std::string& out, const char* tag, const void* data, size_t size)
{
    const QByteArray encoded =
        QByteArray::fromRawData(static_cast<const char*>(data), static_cast<int>(size)).toBase64();
    out += "{\"";
    out += tag;
    out += "\":\"";
    out.append(encoded.constData(), static_cast<size_t>(encoded.size()));
    out += "\"}";
}

// Strict decoding: without the abort flag Qt skips characters outside the alphabet, and a damaged
// payload would read as other bytes. On failure bytes is left as it was.
bool decodeBase64(const std::string& text, std::string& bytes)
{
    const auto result = QByteArray::fromBase64Encoding(QByteArray::fromStdString(text),
                                                       QByteArray::AbortOnBase64DecodingErrors);
    if (!result) {
        return false;
    }
    bytes = result.decoded.toStdString();
    return true;
}

// Compares by bit pattern, so 0.0 and -0.0 differ, as their lines do ("0.0" and "-0.0"). Two NaNs
// count as equal whatever their bits, because both are written as "nan".
bool sameReal(double a, double b)
{
    return std::memcmp(&a, &b, sizeof a) == 0 || (std::isnan(a) && std::isnan(b));
}

} // namespace

// Only the field that belongs to the kind is compared; the others may hold anything. Text and Blob
// with the same bytes stay different because the kinds are compared first.
bool StoredValue::operator==(const StoredValue& o) const
{
    if (kind != o.kind) {
        return false;
    }
    switch (kind) {
    case Kind::Null:
        return true;
    case Kind::Int:
        return i == o.i;
    case Kind::Real:
        return sameReal(r, o.r);
    case Kind::Text:
    case Kind::Blob:
        return bytes == o.bytes;
    }
    return false;
}

// Hands over the one field that the kind selects. Texts and blobs go with their size, so zero
// bytes inside them count.
fdo::Value StoredValue::ToValue() const
{
    fdo::Value v;
    switch (kind) {
    case Kind::Null:
        v.SetNull();
        break;
    case Kind::Int:
        v.SetInt(i);
        break;
    case Kind::Real:
        v.SetReal(r);
        break;
    case Kind::Text:
        v.SetUtf8(bytes.data(), bytes.size());
        break;
    case Kind::Blob:
        v.SetBlob(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
        break;
    }
    return v;
}

// Starts a new line in the same buffer, which also ends the life of the text that an earlier End
// returned by reference.
void RowLineWriter::Begin()
{
    m_line.clear();
    m_line += '{';
    m_first = true;
}

// Puts the comma before every member but the first, then the name and the colon. The value
// functions must append exactly one value after it, or the line is no longer JSON.
void RowLineWriter::member(const std::string& name)
{
    if (!m_first) {
        m_line += ',';
    }
    m_first = false;
    RowLine::AppendString(m_line, name.data(), name.size());
    m_line += ':';
}

void RowLineWriter::Int(const std::string& name, int64_t value)
{
    member(name);
    // The longest int64_t, -9223372036854775808, takes 20 characters, so to_chars cannot run out
    // of room here.
    char buf[24];
    const auto r = std::to_chars(buf, buf + sizeof buf, value);
    m_line.append(buf, r.ptr);
}

void RowLineWriter::Real(const std::string& name, double value)
{
    member(name);
    // JSON has no literal for NaN or the infinities, so these take the tagged form that Parse
    // turns back into a Real.
    if (std::isnan(value)) {
        m_line += "{\"$real\":\"nan\"}";
        return;
    }
    if (std::isinf(value)) {
        m_line += value > 0 ? "{\"$real\":\"inf\"}" : "{\"$real\":\"-inf\"}";
        return;
    }
    // The shortest text that reads back as the same double.
    char buf[40];
    const auto r = std::to_chars(buf, buf + sizeof buf, value);
    const size_t size = static_cast<size_t>(r.ptr - buf);
    m_line.append(buf, size);
    // A real must read back as a real, not as an integer.
    if (std::string_view(buf, size).find_first_of(".eE") == std::string_view::npos) {
        m_line += ".0";
    }
}

void RowLineWriter::Text(const std::string& name, const char* bytes, size_t size)
{
    member(name);
    // Bytes that are not UTF-8 would make the whole line invalid JSON, so they are kept exactly as
    // base64 under their own tag.
    if (!RowLine::IsValidUtf8(bytes, size)) {
        appendBase64Object(m_line, "$text", bytes, size);
        return;
    }
    RowLine::AppendString(m_line, bytes, size);
}

void RowLineWriter::Blob(const std::string& name, const void* data, size_t size)
{
    member(name);
    appendBase64Object(m_line, "$blob", data, size);
}

void RowLineWriter::Value(const std::string& name, const StoredValue& value)
{
    switch (value.kind) {
    case StoredValue::Kind::Null:
        // Returns before member is called, so a null leaves neither a name nor a comma behind.
        return;
    case StoredValue::Kind::Int:
        Int(name, value.i);
        return;
    case StoredValue::Kind::Real:
        Real(name, value.r);
        return;
    case StoredValue::Kind::Text:
        Text(name, value.bytes.data(), value.bytes.size());
        return;
    case StoredValue::Kind::Blob:
        Blob(name, value.bytes.data(), value.bytes.size());
        return;
    }
}

// The reference points into the writer's buffer: copy it if it must outlive the writer or the next
// Begin.
const std::string& RowLineWriter::End()
{
    m_line += '}';
    return m_line;
}

// Decodes each sequence to its code point, since well-formed lead and continuation bytes alone do
// not make valid UTF-8. An empty text is valid.
bool RowLine::IsValidUtf8(const char* bytes, size_t size)
{
    const auto* s = reinterpret_cast<const unsigned char*>(bytes);
    size_t i = 0;
    while (i < size) {
        const unsigned char c = s[i];
        if (c < 0x80) {
            ++i;
            continue;
        }
        size_t n = 0;
        uint32_t cp = 0;
        // The lead byte tells how many continuation bytes follow (n) and gives the top bits of the
        // code point. A stray continuation byte such as 0x80 matches no form and fails.
        if ((c & 0xE0) == 0xC0) {
            n = 1;
            cp = c & 0x1F;
        } else if ((c & 0xF0) == 0xE0) {
            n = 2;
            cp = c & 0x0F;
        } else if ((c & 0xF8) == 0xF0) {
            n = 3;
            cp = c & 0x07;
        } else {
            return false;
        }
        // The lead byte and n more must fit: with size 4 and i 3, a two-byte lead has 1 <= 1 and
        // fails before s[4] is read.
        if (size - i <= n) {
            return false;
        }
        for (size_t k = 1; k <= n; ++k) {
            if ((s[i + k] & 0xC0) != 0x80) {
                return false;
            }
            cp = (cp << 6) | (s[i + k] & 0x3F);
        }
        // Refuses overlong forms, surrogates and values past the Unicode range. C1 BF decodes to
        // 0x7F, below the minimum 0x80 for two bytes; ED A0 80 decodes to 0xD800, a surrogate.
        const uint32_t minimum = n == 1 ? 0x80 : n == 2 ? 0x800 : 0x10000;
        if (cp < minimum || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
            return false;
        }
        i += n + 1;
    }
    return true;
}

// Escapes the quote, the backslash and control characters, and copies all other bytes unchanged,
// so UTF-8 stays readable. It does not check the encoding; Text does that before calling it.
// Changing an escape changes the line of rows that have not changed.
void RowLine::AppendString(std::string& out, const char* utf8, size_t size)
{
    static const char hex[] = "0123456789abcdef";
    out += '"';
    for (size_t i = 0; i < size; ++i) {
        const auto c = static_cast<unsigned char>(utf8[i]);
        switch (c) {
        case '"':
            out += "\\\"";
            break;
        case '\\':
            out += "\\\\";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\t':
            out += "\\t";
            break;
        default:
            if (c < 0x20 || c == 0x7F) {
                out += "\\u00";
                out += hex[c >> 4];
                out += hex[c & 0x0F];
            } else {
                out += static_cast<char>(c);
            }
        }
    }
    out += '"';
}

std::string RowLine::Write(Columns columns)
{
    // The parameter is a copy, so the caller's order is kept. std::string compares bytes as
    // unsigned, which gives the bytewise order of the line. Names given twice are not merged, and
    // Parse would refuse such a line.
    std::sort(columns.begin(), columns.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    RowLineWriter writer;
    writer.Begin();
    for (const auto& [name, value] : columns) {
        writer.Value(name, value);
    }
    return writer.End();
}

// On failure columns may already hold the members read before the bad one, so use it only when the
// result is true.
bool RowLine::Parse(const std::string& line, Columns& columns, std::string* error)
{
    columns.clear();
    // A member named twice would make the row depend on which one a reader keeps.
    std::vector<std::set<std::string>> names;
    bool duplicate = false;
    const nlohmann::json::parser_callback_t check = [&](int, nlohmann::json::parse_event_t event,
                                                        nlohmann::json& parsed) {
        if (event == nlohmann::json::parse_event_t::object_start) {
            names.emplace_back();
        } else if (event == nlohmann::json::parse_event_t::object_end && !names.empty()) {
            names.pop_back();
        } else if (event == nlohmann::json::parse_event_t::key && !names.empty() &&
                   !names.back().insert(parsed.get<std::string>()).second) {
            duplicate = true;
        }
        return true;
    };
    // The parser reports bad text as a discarded value instead of throwing. The duplicate check
    // has to run in the callback, because the finished object keeps just one member per name.
    const nlohmann::json doc = nlohmann::json::parse(line, check, false);
    if (duplicate) {
        return gittext::Fail(error, "a member is named twice");
    }
    if (doc.is_discarded() || !doc.is_object()) {
        return gittext::Fail(error, "not a JSON object");
    }
    for (auto it = doc.begin(); it != doc.end(); ++it) {
        const nlohmann::json& v = it.value();
        StoredValue value;
        // The parser stores non-negative integers as unsigned. 9223372036854775808 is one past
        // INT64_MAX and would turn negative in the cast, so it is refused.
        if (v.is_number_unsigned()) {
            const auto u = v.get<uint64_t>();
            if (u > static_cast<uint64_t>(INT64_MAX)) {
                return gittext::Fail(error, "integer out of range in " + it.key());
            }
            value.kind = StoredValue::Kind::Int;
            value.i = static_cast<int64_t>(u);
        } else if (v.is_number_integer()) {
            value.kind = StoredValue::Kind::Int;
            value.i = v.get<int64_t>();
        } else if (v.is_number_float()) {
            value.kind = StoredValue::Kind::Real;
            value.r = v.get<double>();
        } else if (v.is_string()) {
            value.kind = StoredValue::Kind::Text;
            value.bytes = v.get<std::string>();
        } else if (v.is_null()) {
            continue;
        } else if (v.is_object() && v.size() == 1 && v.begin().value().is_string()) {
            const std::string& tag = v.begin().key();
            const std::string& payload = v.begin().value().get_ref<const std::string&>();
            if (tag == "$real" && (payload == "nan" || payload == "inf" || payload == "-inf")) {
                value.kind = StoredValue::Kind::Real;
                value.r = payload == "nan" ? std::nan("") : payload == "inf" ? HUGE_VAL : -HUGE_VAL;
            } else if (tag == "$blob" && decodeBase64(payload, value.bytes)) {
                value.kind = StoredValue::Kind::Blob;
            } else if (tag == "$text" && decodeBase64(payload, value.bytes)) {
                value.kind = StoredValue::Kind::Text;
            } else {
                return gittext::Fail(error, "unknown value form in " + it.key());
            }
        } else {
            return gittext::Fail(error, "unsupported value in " + it.key());
        }
        columns.emplace_back(it.key(), std::move(value));
    }
    return true;
}

} // namespace kvo
