/*
 * Answers whether a table has unsaved changes and reloads its list, leaving the storage of rows to
 * the virtual methods.
 */
#include "service_plugin/Widgets/TableInfoRecordsManager.h"

#include "YMR_Framework/WaitCursor.h"

namespace kvo {

TableInfoRecordsManager::TableInfoRecordsManager() = default;

TableInfoRecordsManager::~TableInfoRecordsManager() = default;

bool TableInfoRecordsManager::IsModified() const
{
    for (const TableInfoRecord* record : m_records) {
        if (record->GetState() != TableInfoRecord::Unchanged) {
            return true;
        }
    }
    return false;
}

void TableInfoRecordsManager::SetRecords(const QList<ResourceInfo*>& items)
{
    WaitCursor wait;
    // Clearing comes first, so that records of an earlier load do not mix with the new ones.
    ClearRecords();
    for (ResourceInfo* item : items) {
        AddRecord(item, TableInfoRecord::Unchanged);
    }
}

void TableInfoRecordsManager::ModifyRecord(const RecordEntry&) {}

} // namespace kvo
