#pragma once
// A row object bound to one class (table) of a model database. It holds the values of the
// current row (read by a query) and the values set since the last write; insert writes the set
// values as a new row, update writes them into the rows a filter selects.
//
// Filters are expression trees (fdo::Expression); they never become SQL text: identifiers are
// checked against the table and constants are bound. A null filter selects every row.

#include "FdoBridge/ExprBuilder.h"
#include "FdoBridge/Expression.h"
#include "FdoBridge/Row.h"
#include "FdoBridge/Value.h"
#include "YMR_Core/Mat.h"
#include "YMR_Data/Database.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>

namespace kvo {

class DatabaseObject
{
public:
    DatabaseObject(Database* db, int16_t classId);
    DatabaseObject(Database* db, const std::wstring& className);
    virtual ~DatabaseObject();
    DatabaseObject(const DatabaseObject&) = delete;
    DatabaseObject& operator=(const DatabaseObject&) = delete;

    // False when the class does not exist in the database.
    bool isValid() const;
    int16_t classId() const;
    Database* database() const;

    // Starts a query of the rows the filter selects, ordered by orderColumn (empty: by id),
    // ascending when ascending is true. False when the query cannot run.
    bool querySequential(const fdo::Expression* filter = nullptr, const std::wstring& orderColumn = L"",
                         bool ascending = true);
    // Reads the next row of the query into the object; false at the end (or when no query runs).
    bool readNext();
    void endQuery();
    // Reads the row with the id; false when there is none.
    bool queryAndRead(int64_t id);
    // True when the filter selects no row (also when the query fails).
    bool queryIsEmpty(const fdo::Expression* filter = nullptr);
    // Number of rows the filter selects; -1 on failure.
    int64_t queryCount(const fdo::Expression* filter = nullptr);

    // Writes the set values as a new row; the new row's id, or -1 on failure. A class with a
    // GUID column gets a new GUID when none was set.
    int64_t insert();
    // Writes the set values into the rows the filter selects (null: all rows); the number of
    // rows changed, or -1 on failure.
    int64_t update(const fdo::Expression* filter = nullptr);
    int64_t update(int64_t id);
    // Removes the rows the filter selects (a null filter removes nothing); the number of rows.
    int64_t remove(const fdo::Expression* filter);
    int64_t remove(int64_t id);
    // A bulk groups many writes into one transaction; endBulk commits it (or rolls it back when
    // commit is false). Bulks nest; only the outermost one commits.
    bool beginBulk();
    bool endBulk(bool commit = true);

    // The id of the current row; -1 when none was read or inserted.
    int64_t getID() const;
    // Values: of the current row, overlaid with the values set since the last write.
    void setValue(const std::wstring& column, const fdo::Value& value);
    // The same by the column's index in tableDef(), for callers that write many rows.
    void setValueAt(int column, const fdo::Value& value);
    // The set value of the column at that index, to write in place (its text and blob room is
    // reused from row to row); null when out of range. A value left empty is not set.
    fdo::Value* setValueSlot(int column);
    void setNull(const std::wstring& column);
    bool isNull(const std::wstring& column) const;
    fdo::Value getValue(const std::wstring& column) const;
    // Forgets the set values (the current row stays).
    void clearSetValues();
    // Forgets the set value of one column.
    void clearSetValue(const std::wstring& column);
    // True when a value was set for the column since the last write.
    bool isSet(const std::wstring& column) const;
    // The set values as a row of the class (empty values are not set).
    const fdo::Row& row() const;
    // The current row: as read, or as the last insert wrote it (with its new id).
    const fdo::Row& currentRow() const;
    // The definition of the bound class; null when not valid.
    const fdo::TableDef* tableDef() const;
    // The filter that selects the row with the id (empty when the class has no identity).
    fdo::Expression idFilter(int64_t id) const;

    // Typed helpers over setValue/getValue.
    void setText(const std::wstring& column, const wchar_t* text); // null text: setNull
    std::wstring getText(const std::wstring& column) const;        // null: empty text
    void setInt(const std::wstring& column, int64_t value);
    int64_t getInt(const std::wstring& column, int64_t ifNull = 0) const;
    void setDouble(const std::wstring& column, double value);
    double getDouble(const std::wstring& column, double ifNull = 0.0) const;
    // A matrix is stored as text: 16 numbers, row by row, separated by commas.
    void setMat4d(const std::wstring& column, const ymr::Mat4d& value);
    // False, and value unchanged, when the column is null or holds no such text.
    bool getMat4d(const std::wstring& column, ymr::Mat4d& value) const;

    // Column names shared by the classes.
    static const wchar_t* _ID();
    static const wchar_t* _GUID();
    static const wchar_t* _Description();

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

} // namespace kvo
