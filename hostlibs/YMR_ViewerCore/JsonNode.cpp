/*
 * Implements an ordered JSON tree and its compact text form. A node's type tag selects which value
 * field or child list counts; assignments go through reset, which drops the old text and children
 * before the new value is stored. Children are held by pointer, copied deeply and moved cheaply.
 * Output is one recursive walk, writeTo, that appends to a single string, with toString and write
 * built on it.
 */
#include "YMR_ViewerCore/JsonNode.h"

#include <charconv>
#include <cmath>
#include <ostream>

namespace ymrv {

// Contains a JsonNode by value, so it can be defined only once that class is complete. The
// destructor and move operations are defaulted in this file for the same reason: destroying the
// member pointers needs this type.
struct JsonNode::Member
{
    std::string key;
    JsonNode value;
};

namespace {

// Length of the UTF-8 sequence at text[i], or 0 when it is not a well-formed one (overlong
// forms, surrogates and code points above U+10FFFF included).
size_t utf8SequenceLength(const std::string& text, size_t i)
{
    const auto byte = [&text](size_t k) { return static_cast<unsigned char>(text[k]); };
    const unsigned char c = byte(i);
    if (c < 0x80) {
        return 1;
    }
    size_t length = 0;
    unsigned int lowest = 0;
    unsigned int codePoint = 0;
    if ((c & 0xE0) == 0xC0) {
        length = 2;
        lowest = 0x80;
        codePoint = c & 0x1F;
    } else if ((c & 0xF0) == 0xE0) {
        length = 3;
        lowest = 0x800;
        codePoint = c & 0x0F;
    } else if ((c & 0xF8) == 0xF0) {
        length = 4;
        lowest = 0x10000;
        codePoint = c & 0x07;
    } else {
        // A continuation byte with no lead byte before it, or a lead byte of 0xF8 and above.
        return 0;
    }
    if (i + length > text.size()) {
        return 0;
    }
    for (size_t k = 1; k < length; ++k) {
        if ((byte(i + k) & 0xC0) != 0x80) {
            return 0;
        }
        codePoint = (codePoint << 6) | (byte(i + k) & 0x3F);
    }
    // lowest catches overlong forms: C0 AF decodes to 0x2F, below 0x80, and is refused, while E2
    // 82 AC gives 0x20AC and passes.
    if (codePoint < lowest || codePoint > 0x10FFFF || (codePoint >= 0xD800 && codePoint <= 0xDFFF)) {
        return 0;
    }
    return length;
}

void writeString(const std::string& text, std::string& out)
{
    static const char hex[] = "0123456789abcdef";
    out += '"';
    for (size_t i = 0; i < text.size();) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        const size_t length = utf8SequenceLength(text, i);
        if (length == 0) {
            out += "\xEF\xBF\xBD";
            // Skips one byte only, so decoding resumes at the next possible start. A text cut off
            // after E2 82 yields two replacement characters.
            ++i;
            continue;
        }
        if (length > 1) {
            out.append(text, i, length);
        } else if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c == '\n') {
            out += "\\n";
        } else if (c == '\r') {
            out += "\\r";
        } else if (c == '\t') {
            out += "\\t";
        } else if (c < 0x20) {
            out += "\\u00";
            out += hex[c >> 4];
            out += hex[c & 0xF];
        } else {
            out += static_cast<char>(c);
        }
        i += length;
    }
    out += '"';
}

template <typename Number> void writeNumber(Number value, std::string& out)
{
    char buffer[64];
    // to_chars ignores the locale and gives the shortest text that reads back to the same value of
    // this type. Hence float has its own instantiation: 0.1f widened to double would print as
    // 0.10000000149011612. The buffer is not terminated; result.ptr marks the end.
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    out.append(buffer, result.ptr);
}

} // namespace

// Copies the whole subtree, as copying a Member or an item comes back here for its children.
JsonNode::JsonNode(const JsonNode& other)
    : m_type(other.m_type), m_bool(other.m_bool), m_integer(other.m_integer), m_unsigned(other.m_unsigned),
      m_double(other.m_double), m_float(other.m_float), m_string(other.m_string)
{
    m_members.reserve(other.m_members.size());
    for (const auto& member : other.m_members) {
        m_members.push_back(std::make_unique<Member>(*member));
    }
    m_items.reserve(other.m_items.size());
    for (const auto& item : other.m_items) {
        m_items.push_back(std::make_unique<JsonNode>(*item));
    }
}

JsonNode& JsonNode::operator=(const JsonNode& other)
{
    if (this != &other) {
        // The copy is complete before this node's children are released, so assigning a node from
        // one of its own descendants works.
        JsonNode copy(other);
        *this = std::move(copy);
    }
    return *this;
}

JsonNode::JsonNode() = default;
JsonNode::JsonNode(JsonNode&& other) noexcept = default;
JsonNode& JsonNode::operator=(JsonNode&& other) noexcept = default;
JsonNode::~JsonNode() = default;

JsonNode JsonNode::object()
{
    JsonNode node;
    node.m_type = Object;
    return node;
}

JsonNode JsonNode::array()
{
    JsonNode node;
    node.m_type = Array;
    return node;
}

// The number and bool fields keep stale values, which is harmless because m_type decides what is
// read. References to former members or items dangle after this.
void JsonNode::reset(Type type)
{
    m_type = type;
    m_string.clear();
    m_members.clear();
    m_items.clear();
}

JsonNode& JsonNode::operator=(bool value)
{
    reset(Bool);
    m_bool = value;
    return *this;
}

JsonNode& JsonNode::setInteger(long long value)
{
    reset(Integer);
    m_integer = value;
    return *this;
}

JsonNode& JsonNode::setUnsigned(unsigned long long value)
{
    reset(Unsigned);
    m_unsigned = value;
    return *this;
}

JsonNode& JsonNode::operator=(double value)
{
    reset(Double);
    m_double = value;
    return *this;
}

JsonNode& JsonNode::operator=(float value)
{
    reset(Float);
    m_float = value;
    return *this;
}

JsonNode& JsonNode::operator=(const char* utf8)
{
    // A null pointer becomes an empty string, not JSON null. Without this overload a string
    // literal would convert to bool.
    return *this = std::string(utf8 ? utf8 : "");
}

JsonNode& JsonNode::operator=(const std::string& utf8)
{
    // Copied before reset, which would clear the argument if it were text held by this node.
    std::string text = utf8;
    reset(String);
    m_string = std::move(text);
    return *this;
}

JsonNode& JsonNode::operator[](const std::string& key)
{
    if (m_type != Object) {
        reset(Object);
    }
    // A linear search, so lookups slow down with the member count; in return the insertion order
    // is kept and a key is not added twice.
    for (auto& member : m_members) {
        if (member->key == key) {
            return member->value;
        }
    }
    m_members.push_back(std::make_unique<Member>(Member{key, JsonNode()}));
    return m_members.back()->value;
}

const JsonNode* JsonNode::find(const std::string& key) const
{
    if (m_type == Object) {
        for (const auto& member : m_members) {
            if (member->key == key) {
                return &member->value;
            }
        }
    }
    return nullptr;
}

JsonNode& JsonNode::append(const JsonNode& item)
{
    if (m_type != Array) {
        reset(Array);
    }
    // Stores a deep copy, so later changes go through the returned reference, not through item.
    m_items.push_back(std::make_unique<JsonNode>(item));
    return *m_items.back();
}

JsonNode& JsonNode::append()
{
    return append(JsonNode());
}

size_t JsonNode::size() const
{
    // Scalars, strings and null count as 0; a string's length is not reported.
    return m_type == Object ? m_members.size() : m_type == Array ? m_items.size() : 0;
}

void JsonNode::writeTo(std::string& out) const
{
    switch (m_type) {
    case Null:
        out += "null";
        break;
    case Bool:
        out += m_bool ? "true" : "false";
        break;
    case Integer:
        writeNumber(m_integer, out);
        break;
    case Unsigned:
        writeNumber(m_unsigned, out);
        break;
    case Double:
        // JSON has no spelling for NaN or infinity.
        if (std::isfinite(m_double)) {
            writeNumber(m_double, out);
        } else {
            out += "null";
        }
        break;
    case Float:
        if (std::isfinite(m_float)) {
            writeNumber(m_float, out);
        } else {
            out += "null";
        }
        break;
    case String:
        writeString(m_string, out);
        break;
    case Array:
        out += '[';
        for (size_t i = 0; i < m_items.size(); ++i) {
            if (i > 0) {
                out += ',';
            }
            m_items[i]->writeTo(out);
        }
        out += ']';
        break;
    case Object:
        out += '{';
        for (size_t i = 0; i < m_members.size(); ++i) {
            if (i > 0) {
                out += ',';
            }
            writeString(m_members[i]->key, out);
            out += ':';
            m_members[i]->value.writeTo(out);
        }
        out += '}';
        break;
    }
}

std::string JsonNode::toString() const
{
    std::string out;
    writeTo(out);
    return out;
}

bool JsonNode::write(std::ostream& out) const
{
    const std::string text = toString();
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
    // Flushed so that an error held back by buffering shows in the state returned below.
    out.flush();
    return static_cast<bool>(out);
}

} // namespace ymrv
