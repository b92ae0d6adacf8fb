#include "FdoBridge/Table.h"

namespace fdo {

bool Table::Query(const Expression* filter, int orderColumn, bool ascending)
{
    // The query before ends first: a cursor that reads ahead would otherwise go on taking the
    // layer's features after the new one rewound it.
    m_query.reset();
    m_query = OpenCursor(filter, orderColumn, ascending);
    return m_query != nullptr;
}

const Row* Table::Next()
{
    return m_query ? m_query->Next() : nullptr;
}

std::wstring Table::QueryError() const
{
    return m_query ? m_query->Error() : std::wstring();
}

void Table::EndQuery()
{
    m_query.reset();
}

} // namespace fdo
