#pragma once
// The schema of a database: its tables in a fixed order. The index of a table is its class id.

#include "FdoBridge/TableDef.h"

#include <string>
#include <vector>

namespace fdo {

class DatabaseDef
{
public:
    // Starts over with no tables.
    void Initialize() { m_tables.clear(); }

    int Count() const { return static_cast<int>(m_tables.size()); }
    // Index of the table of that name (exact spelling first, then ignoring case); -1 when none.
    int IndexOf(const std::wstring& name) const;
    const std::wstring& Name(int index) const { return m_tables[static_cast<size_t>(index)].Name(); }
    // The table at an index in [0, Count()).
    const TableDef& operator[](int index) const { return m_tables[static_cast<size_t>(index)]; }
    // The table of that name, or null.
    const TableDef* operator[](const std::wstring& name) const;
    // Appends a table and returns its index; -1 when the name is empty or already taken.
    int Add(const TableDef& table);

private:
    std::vector<TableDef> m_tables;
};

} // namespace fdo
