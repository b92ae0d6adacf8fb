/*
 * Keeps a table's columns in a vector and finds them by name, with a column's position serving as
 * its index elsewhere.
 */
#include "FdoBridge/TableDef.h"

#include "FdoBridge/SameName.h"

namespace fdo {

// Assigning a fresh object also puts the identity and geometry indexes back to -1, so neither
// points at a column of the table before.
void TableDef::Initialize(const std::wstring& name, const std::wstring& schemaName, int classType)
{
    *this = TableDef();
    m_name = name;
    m_schemaName = schemaName;
    m_classType = classType;
}

int TableDef::IndexOf(const std::wstring& name) const
{
    for (size_t i = 0; i < m_columns.size(); ++i) {
        if (m_columns[i].Name() == name) {
            return static_cast<int>(i);
        }
    }
    // SQL names are case-insensitive; a store cannot hold two columns that differ only in case.
    for (size_t i = 0; i < m_columns.size(); ++i) {
        if (SameName(m_columns[i].Name(), name)) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

int TableDef::AddColumn(const ColumnDef& column)
{
    // IndexOf also matches without case, so once "Name" is there, "NAME" is refused too.
    if (column.Name().empty() || IndexOf(column.Name()) >= 0) {
        return -1;
    }
    m_columns.push_back(column);
    return static_cast<int>(m_columns.size()) - 1;
}

} // namespace fdo
