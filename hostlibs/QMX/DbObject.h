#pragma once
// A reader and writer of one table of a model exchange file: a row query, the values of the
// current row, and inserts. The database is not owned and must outlive the object; the object
// is used by one thread at a time. Failures give false or empty values, with the store's log
// line; nothing throws.

#include "FdoBridge/Cursor.h"
#include "FdoBridge/Expression.h"
#include "FdoBridge/Row.h"
#include "FdoBridge/Value.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace fdo {
class Database;
class Table;
} // namespace fdo

namespace qmx {

class DbObject
{
public:
    DbObject(fdo::Database* db, const std::wstring& table);
    virtual ~DbObject();
    DbObject(const DbObject&) = delete;
    DbObject& operator=(const DbObject&) = delete;

    // The name of the identity column of every table.
    static const wchar_t* _ID();

    // False when the file has no such table.
    bool IsValid() const { return m_table != nullptr; }
    // Starts a query of the rows the filter selects (null: all), in id order.
    bool Query(const fdo::Expression* filter = nullptr);
    // Reads the next row; false at the end.
    bool Next();
    void EndQuery();
    // Number of rows the filter selects; -1 on failure.
    int64_t Count(const fdo::Expression* filter = nullptr) const;

    // Values of the current row (a null value for a column the table lacks or before Next).
    const fdo::Value& Get(const std::wstring& column) const;
    std::wstring GetText(const std::wstring& column) const;
    int64_t Id() const;

    // Inserts a row of the given values (columns the table lacks are left out); the new id,
    // or -1 on failure.
    int64_t Insert(const std::vector<std::pair<std::wstring, fdo::Value>>& values);

    // The filter "column = value".
    static fdo::Expression Equals(const std::wstring& column, const fdo::Value& value);

protected:
    fdo::Database* m_db;
    fdo::Table* m_table = nullptr;

private:
    std::unique_ptr<fdo::Cursor> m_cursor;
    const fdo::Row* m_row = nullptr;
    fdo::Row m_insert;
};

} // namespace qmx
