/*
 * Pairs a borrowed service record with its change state; copying and comparing involve these two
 * values alone, so a copy points to the same service record.
 */
#include "service_plugin/Widgets/TableInfoRecord.h"

namespace kvo {

TableInfoRecord::TableInfoRecord(QObject* parent, ResourceInfo* record, RecordState state)
    : QObject(parent), m_record(record), m_state(state)
{
}

TableInfoRecord::TableInfoRecord(const TableInfoRecord& other)
    : QObject(), m_record(other.m_record), m_state(other.m_state)
{
}

// The QObject base is not assigned: the target keeps its own parent and connections.
TableInfoRecord& TableInfoRecord::operator=(const TableInfoRecord& other)
{
    m_record = other.m_record;
    m_state = other.m_state;
    return *this;
}

TableInfoRecord::~TableInfoRecord() = default;

bool TableInfoRecord::operator==(const TableInfoRecord& other) const
{
    return m_record == other.m_record && m_state == other.m_state;
}

} // namespace kvo
