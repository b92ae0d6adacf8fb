#pragma once
// The undo history kept inside the model database: each step is a row of "UndoSteps" with its
// name, time and the connection's change counter at that moment.

#include "YMR_Data/Database.h"

namespace fdo {
class DatabaseSqlite;
}

namespace kvo {

class UndoStepLog
{
public:
    // db is not owned and must outlive the log.
    explicit UndoStepLog(fdo::DatabaseSqlite* db) : m_db(db) {}
    // Records a named step; false when it could not be stored.
    bool CommitUndoOp(const char* name);

    // The SQL that makes the table (run by the database when it creates or upgrades a file).
    static const char* CreateTableSql();

private:
    fdo::DatabaseSqlite* m_db;
};

} // namespace kvo
