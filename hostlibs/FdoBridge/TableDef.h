#pragma once
// Definition of one table (class) of a database: its name, schema name, columns, identity
// column, geometry column and class type code (0 for tables that are not feature classes).

#include "FdoBridge/ColumnDef.h"

#include <string>
#include <vector>

namespace fdo {

class TableDef
{
public:
    TableDef() = default;
    TableDef(const std::wstring& name, int classType = 0) { Initialize(name, L"", classType); }

    // Starts over with a table of no columns.
    void Initialize(const std::wstring& name, const std::wstring& schemaName = L"", int classType = 0);
    void CopyFrom(const TableDef& other) { *this = other; }

    const std::wstring& Name() const { return m_name; }
    const std::wstring& SchemaName() const { return m_schemaName; }
    int ClassType() const { return m_classType; }
    void SetClassType(int classType) { m_classType = classType; }

    int ColumnCount() const { return static_cast<int>(m_columns.size()); }
    // Index of the column of that name (exact spelling first, then ignoring case); -1 when none.
    int IndexOf(const std::wstring& name) const;
    // The column at an index in [0, ColumnCount()).
    const ColumnDef& operator[](int index) const { return m_columns[static_cast<size_t>(index)]; }
    // Appends a column and returns its index; -1 when the name is empty or already taken.
    int AddColumn(const ColumnDef& column);
    // Changes the constraints of a column (its name stays).
    void SetColumnUnique(int index, bool unique) { m_columns[static_cast<size_t>(index)].SetUnique(unique); }
    void SetColumnCoordSys(int index, const CoordSys& cs)
    {
        m_columns[static_cast<size_t>(index)].SetCoordSys(cs);
    }

    // Index of the identity column (64-bit integer key); -1 when the table has none.
    int ID() const { return m_id; }
    void SetID(int index) { m_id = index; }
    // The geometry column (null when none) and its index (-1 when none).
    const ColumnDef* Geom() const { return m_geom >= 0 ? &m_columns[static_cast<size_t>(m_geom)] : nullptr; }
    int IndexOfGeom() const { return m_geom; }
    void SetGeom(int index) { m_geom = index; }

private:
    std::wstring m_name;
    std::wstring m_schemaName;
    int m_classType = 0;
    std::vector<ColumnDef> m_columns;
    int m_id = -1;
    int m_geom = -1;
};

} // namespace fdo
