#pragma once
// A small JSON tree that the viewer records fill and write: members keep the order they were
// added in, and a reference to a member or item stays valid while others are added.
//
// Strings hold raw UTF-8 text: the writer escapes them once, for JSON, so callers never escape.
// Byte sequences that are not UTF-8 are written as U+FFFD. A float is written in its shortest
// form (0.1f gives 0.1); a number that is not finite is written as null.

#include <cstdint>
#include <iosfwd>
#include <memory>
#include <string>
#include <vector>

namespace ymrv {

class JsonNode
{
public:
    enum Type
    {
        Null,
        Bool,
        Integer,
        Unsigned,
        Double,
        Float,
        String,
        Array,
        Object
    };

    JsonNode();
    JsonNode(const JsonNode& other);
    JsonNode& operator=(const JsonNode& other);
    JsonNode(JsonNode&& other) noexcept;
    JsonNode& operator=(JsonNode&& other) noexcept;
    ~JsonNode();

    static JsonNode object();
    static JsonNode array();

    JsonNode& operator=(bool value);
    JsonNode& operator=(int value) { return setInteger(value); }
    JsonNode& operator=(long value) { return setInteger(value); }
    JsonNode& operator=(long long value) { return setInteger(value); }
    JsonNode& operator=(unsigned value) { return setUnsigned(value); }
    JsonNode& operator=(unsigned long value) { return setUnsigned(value); }
    JsonNode& operator=(unsigned long long value) { return setUnsigned(value); }
    JsonNode& operator=(double value);
    JsonNode& operator=(float value);
    JsonNode& operator=(const char* utf8);
    JsonNode& operator=(const std::string& utf8);

    Type type() const { return m_type; }
    bool isNull() const { return m_type == Null; }

    // The member of that name; a null node becomes an empty object first, and a missing member
    // is added as null. Any other type is replaced by an empty object.
    JsonNode& operator[](const std::string& key);
    // The member of that name, or null when there is none (or this is no object).
    const JsonNode* find(const std::string& key) const;
    // Appends an item; a node that is no array becomes an empty array first. Returns the item.
    JsonNode& append(const JsonNode& item);
    JsonNode& append();
    // Members of an object or items of an array.
    size_t size() const;

    // Compact UTF-8 text of the tree.
    std::string toString() const;
    // Writes the text to the stream; false when the stream failed.
    bool write(std::ostream& out) const;

private:
    struct Member;
    JsonNode& setInteger(long long value);
    JsonNode& setUnsigned(unsigned long long value);
    void reset(Type type);
    void writeTo(std::string& out) const;

    Type m_type = Null;
    bool m_bool = false;
    long long m_integer = 0;
    unsigned long long m_unsigned = 0;
    double m_double = 0.0;
    float m_float = 0.0f;
    std::string m_string;
    // Owned one by one so that references survive growth.
    std::vector<std::unique_ptr<Member>> m_members;
    std::vector<std::unique_ptr<JsonNode>> m_items;
};

} // namespace ymrv
