#pragma once
// The change record of one row of an editable service table: the row's service record (not
// owned; the table or its dialog keeps it) and whether the row was added, is to be deleted, was
// modified or matches the service. GUI thread.

#include "service_plugin/ServicePluginExport.h"

#include <QObject>

namespace kvo {

class ResourceInfo;

class YMR_SERVICE_EXPORT TableInfoRecord : public QObject
{
    Q_OBJECT
public:
    enum RecordState
    {
        Added = 0,
        Deleted = 1,
        Modified = 2,
        Unchanged = 3
    };

    TableInfoRecord(QObject* parent, ResourceInfo* record, RecordState state);
    // The copy has no Qt parent.
    TableInfoRecord(const TableInfoRecord& other);
    TableInfoRecord& operator=(const TableInfoRecord& other);
    ~TableInfoRecord() override;

    // Same record pointer and state.
    bool operator==(const TableInfoRecord& other) const;
    bool operator!=(const TableInfoRecord& other) const { return !(*this == other); }

    ResourceInfo* GetRecord() const { return m_record; }
    void SetRecord(ResourceInfo* record) { m_record = record; }
    RecordState GetState() const { return m_state; }
    void SetState(RecordState state) { m_state = state; }

private:
    ResourceInfo* m_record;
    RecordState m_state;
};

} // namespace kvo
