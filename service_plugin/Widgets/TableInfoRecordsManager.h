#pragma once
// The change tracking of an editable service table, inherited beside a widget or item model: one
// TableInfoRecord per loaded or changed row. Dialogs ask IsModified before a refresh and, when
// saving, GetItems once per state (deletions, additions, updates).
//
// Marking rules every implementation follows: DeleteRecord turns Modified or Unchanged into
// Deleted (Deleted stays); ModifyRecord turns only Unchanged into Modified. What deleting an
// Added record means is the table's choice.
//
// The list does not own the records; each implementation says who frees them. GUI thread.

#include "service_plugin/ServicePluginExport.h"
#include "service_plugin/Widgets/TableInfoRecord.h"

#include <QList>

namespace kvo {

class ResourceInfo;

class YMR_SERVICE_EXPORT TableInfoRecordsManager
{
public:
    struct RecordEntry
    {
        TableInfoRecord* record = nullptr;
        int row = -1;
    };

    TableInfoRecordsManager();
    virtual ~TableInfoRecordsManager();

    // Some record is not Unchanged.
    virtual bool IsModified() const;
    // Under a wait cursor: ClearRecords, then AddRecord(item, Unchanged) for each item in order.
    virtual void SetRecords(const QList<ResourceInfo*>& items);
    virtual void ClearRecords() = 0;
    virtual void AddRecord(ResourceInfo* item, TableInfoRecord::RecordState state) = 0;
    virtual void DeleteRecord(const RecordEntry& entry) = 0;
    virtual void ModifyRecord(const RecordEntry& entry);
    // The entries of the rows, in the rows' order; rows without a record are left out.
    virtual QList<RecordEntry> GetRecords(const QList<int>& rows) = 0;

    // The items of the records in state, in list order, each cast to T (null when it is not one).
    template <typename T> QList<T*> GetItems(TableInfoRecord::RecordState state) const
    {
        QList<T*> items;
        for (const TableInfoRecord* record : m_records) {
            if (record->GetState() == state) {
                items.append(dynamic_cast<T*>(record->GetRecord()));
            }
        }
        return items;
    }

    const QList<TableInfoRecord*>& GetRecordList() const { return m_records; }

protected:
    QList<TableInfoRecord*> m_records;
};

} // namespace kvo
