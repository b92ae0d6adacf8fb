#pragma once
// Reads the serialised rows of one table (RowLine) into rows of the data layer and hands each to
// a callback: the reader behind the row callbacks of a database diff (IDbDiffReadCallback).

#include "YMR_Git/DiffCallbacks.h"

#include "FdoBridge/Row.h"

namespace fdo {
class Database;
class TableDef;
} // namespace fdo

namespace kvo {

class JsonFeatureReader
{
public:
    // def: the table the rows belong to; callback receives them; database: the connection of that
    // table. second: another definition that a caller may give for the same rows; rows are read
    // against def. None is owned; all must outlive the reader.
    JsonFeatureReader(const fdo::TableDef* def, IDiffFeatureCallback* callback, fdo::Database* database,
                      const fdo::TableDef* second);

    // A diff line: "+" (a row of the second version) or "-" (a row of the first) and the row's
    // line. Columns the table lacks are skipped. False, with nothing reported, for other text.
    bool ParseDiffLine(const char* line);
    // A row line without sign into row (bound to def).
    bool ParseLine(const char* line, fdo::Row& row) const;

private:
    const fdo::TableDef* m_def;
    IDiffFeatureCallback* m_callback;
    fdo::Database* m_database;
    fdo::Row m_row;
};

} // namespace kvo
