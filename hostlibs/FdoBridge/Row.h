#pragma once
// The values of one row of a table, one per column of its definition. The definition is not
// owned and must outlive the row. Columns that a query did not read hold empty values.

#include "FdoBridge/TableDef.h"
#include "FdoBridge/Value.h"
#include "YMR_Core/BBox.h"
#include "YMR_Core/GeometryBuffer.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace fdo {

class Row
{
public:
    explicit Row(const TableDef* def = nullptr);

    const TableDef* Def() const { return m_def; }
    // Rebinds the row to a definition; every value becomes empty.
    void SetDef(const TableDef* def);
    int Count() const { return static_cast<int>(m_values.size()); }

    // The value of the column at index (an empty value when the index is out of range). Inline:
    // an import calls it dozens of times per row.
    const Value& Get(int index) const
    {
        return index >= 0 && index < Count() ? m_values[static_cast<size_t>(index)] : empty();
    }
    Value& Set(int index, const Value& value);
    // The value of the column at index to write into in place; null when out of range.
    Value* Slot(int index)
    {
        return index >= 0 && index < Count() ? &m_values[static_cast<size_t>(index)] : nullptr;
    }
    // The value of the named column; Has tells whether the column exists. An unknown name gives
    // a value that belongs to no column (writing to it changes nothing in the row).
    bool Has(const std::wstring& column) const;
    Value& operator[](const std::wstring& column);
    const Value& operator[](const std::wstring& column) const;
    // Every value becomes empty.
    void Invalidate();
    // Exchanges the definitions and values of two rows, without copying a value.
    void Swap(Row& other) noexcept
    {
        std::swap(m_def, other.m_def);
        m_values.swap(other.m_values);
    }

    // The identity value; -1 when the table has no identity column or it holds no value.
    int64_t ID() const;
    // The geometry (parsed from its WKB bytes); empty pointer when null or unreadable.
    kvo::GeometryBufferPtr Geom() const;
    // The 2D box of the geometry; the empty box when there is none.
    ymr::BBox2d GeomBBOX() const;

private:
    static const Value& empty();

    const TableDef* m_def;
    std::vector<Value> m_values;
    Value m_scratch;
};

} // namespace fdo
