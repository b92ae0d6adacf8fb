/*
 * Collects the GUIDs of data source rows in a diff whose target class is among the given names.
 * BeginTable picks the table, TableRow passes its lines to a reader, and FeatureRead filters the
 * rows.
 */
#include "service_plugin/Managers/Model/DataSourceDiffer.h"

#include "FdoBridge/DbPool.h"
#include "YMR_Data/DataSource.h"
#include "YMR_Git/JsonFeatureReader.h"

namespace kvo {

DataSourceDiffer::DataSourceDiffer(const wchar_t* databaseFile, const QStringList& classNames)
    : m_connection(fdo::DbPool::GetConnection(databaseFile, L"", L"", true)), m_classNames(classNames)
{
}

DataSourceDiffer::~DataSourceDiffer()
{
    delete m_reader;
}

void DataSourceDiffer::BeginTable(const wchar_t* tableName)
{
    // Clearing the pointer before the early return makes TableRow skip other tables' lines and
    // prevents a second delete later.
    delete m_reader;
    m_reader = nullptr;
    fdo::Database* db = m_connection.get();
    if (!db || !tableName || std::wstring(tableName) != DataSource::ClassName()) {
        return;
    }
    if (const fdo::TableDef* def = db->Schema()[std::wstring(DataSource::ClassName())]) {
        m_reader = new JsonFeatureReader(def, this, db, nullptr);
    }
}

void DataSourceDiffer::EndTable() {}

void DataSourceDiffer::TableRow(const char* line)
{
    if (m_reader) {
        m_reader->ParseDiffLine(line);
    }
}

void DataSourceDiffer::EndRows() {}

// The kind of change is ignored, so it never affects whether a row counts.
void DataSourceDiffer::FeatureRead(FeatureChange, fdo::Row& row)
{
    if (!row.Has(DataSource::_GUID()) || !row.Has(DataSource::_TargetClassName())) {
        return;
    }
    const QString guid = QString::fromStdWString(row[DataSource::_GUID()].AsString());
    const QString className = QString::fromStdWString(row[DataSource::_TargetClassName()].AsString());
    // Case matters: with "Roads" in the list, a row for "roads" is skipped.
    if (m_classNames.contains(className, Qt::CaseSensitive) && !guid.isEmpty()) {
        m_guids << guid;
    }
}

} // namespace kvo
