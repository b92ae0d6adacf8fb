#pragma once
// The canonical text of one database row: one JSON object on one line, members sorted by column
// name (bytewise), NULL columns left out, every value in the storage class SQLite holds it in:
//
//   integer  42            real  2.5, 1e+300, 3.0 (always with "." or an exponent)
//   text     "Name"        blob  {"$blob":"<base64>"}
//   a real that JSON cannot write: {"$real":"nan"|"inf"|"-inf"}
//   a text that is not valid UTF-8: {"$text":"<base64 of its bytes>"}
//
// Equal rows give equal lines whatever the column order of the table, so the line is the unit of
// merging, and reading a line gives back exactly the stored values.

#include "FdoBridge/Value.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace kvo {

// One stored value, exact: texts as their bytes (UTF-8 unless they came in otherwise).
struct StoredValue
{
    enum class Kind
    {
        Null,
        Int,
        Real,
        Text,
        Blob
    };
    Kind kind = Kind::Null;
    int64_t i = 0;
    double r = 0.0;
    std::string bytes;

    bool operator==(const StoredValue& o) const;
    bool operator!=(const StoredValue& o) const { return !(*this == o); }
    // The value for the row types of the data layer (a text that is not UTF-8 is read as UTF-8).
    fdo::Value ToValue() const;
};

// Writes one line. Call the value functions in ascending name order, each name once.
class RowLineWriter
{
public:
    void Begin();
    void Int(const std::string& name, int64_t value);
    void Real(const std::string& name, double value);
    void Text(const std::string& name, const char* bytes, size_t size);
    void Blob(const std::string& name, const void* data, size_t size);
    // Null values are left out.
    void Value(const std::string& name, const StoredValue& value);
    // Closes the object and gives the line (without line break).
    const std::string& End();

private:
    void member(const std::string& name);

    std::string m_line;
    bool m_first = true;
};

class RowLine
{
public:
    using Columns = std::vector<std::pair<std::string, StoredValue>>;

    // The members of a line with their values, in the line's order. False, with the reason in
    // error, for text that is not such a line.
    static bool Parse(const std::string& line, Columns& columns, std::string* error = nullptr);
    // The line of the columns (sorted here; null values left out).
    static std::string Write(Columns columns);
    // JSON string literal of UTF-8 text (quotes included).
    static void AppendString(std::string& out, const char* utf8, size_t size);
    static bool IsValidUtf8(const char* bytes, size_t size);

private:
    RowLine() = delete;
};

} // namespace kvo
