/*
 * Finds tables by name and appends new ones; every name check goes through IndexOf, so lookup and
 * Add agree.
 */
#include "FdoBridge/DatabaseDef.h"

#include "FdoBridge/SameName.h"

namespace fdo {

int DatabaseDef::IndexOf(const std::wstring& name) const
{
    for (size_t i = 0; i < m_tables.size(); ++i) {
        if (m_tables[i].Name() == name) {
            return static_cast<int>(i);
        }
    }
    for (size_t i = 0; i < m_tables.size(); ++i) {
        if (SameName(m_tables[i].Name(), name)) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

const TableDef* DatabaseDef::operator[](const std::wstring& name) const
{
    const int index = IndexOf(name);
    // Points into m_tables, so a later Add can leave it dangling.
    return index >= 0 ? &m_tables[static_cast<size_t>(index)] : nullptr;
}

int DatabaseDef::Add(const TableDef& table)
{
    // IndexOf also ignores case: with "Roads" present, "ROADS" is refused.
    if (table.Name().empty() || IndexOf(table.Name()) >= 0) {
        return -1;
    }
    m_tables.push_back(table);
    return static_cast<int>(m_tables.size()) - 1;
}

} // namespace fdo
