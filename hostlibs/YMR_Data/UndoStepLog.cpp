/*
 * Appends named undo steps as rows of a table through the database connection it was given; the
 * table must exist before a step can be recorded.
 */
#include "YMR_Data/UndoStepLog.h"

#include "FdoBridge/DatabaseSqlite.h"
#include "YMR_Core/Log.h"
#include "YMR_Core/StringUtils.h"
#include "YMR_Data/LogSources.h"

#include <QDateTime>

namespace kvo {

const char* UndoStepLog::CreateTableSql()
{
    return "CREATE TABLE IF NOT EXISTS UndoSteps (ID INTEGER PRIMARY KEY AUTOINCREMENT, Name TEXT NOT NULL, "
           "Time TEXT NOT NULL, ChangeCounter INTEGER NOT NULL)";
}

bool UndoStepLog::CommitUndoOp(const char* name)
{
    const std::string time = QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs).toStdString();
    // The counter is read before the insert runs, so the step's own row is not included in it.
    const bool ok = m_db->Execute(
        "INSERT INTO UndoSteps (Name, Time, ChangeCounter) VALUES (?, ?, ?)",
        {fdo::Value(U2W(name ? name : "")), fdo::Value(U2W(time)), fdo::Value(m_db->TotalChanges())});
    if (!ok) {
        KVO_LOG_ERROR(logsrc::UndoStepLog, std::string("Cannot record the undo step ") + (name ? name : ""));
    }
    return ok;
}

} // namespace kvo
