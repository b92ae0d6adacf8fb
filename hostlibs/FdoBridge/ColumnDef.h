#pragma once
// Definition of one column of a table: name, data type and the constraints a store applies.

#include "FdoBridge/CoordSys.h"
#include "FdoBridge/DataType.h"
#include "FdoBridge/Value.h"

#include <string>

namespace fdo {

class ColumnDef
{
public:
    ColumnDef() = default;
    ColumnDef(const std::wstring& name, DataType type) : m_name(name), m_type(type) {}

    const std::wstring& Name() const { return m_name; }
    DataType Type() const { return m_type; }

    // Values of this column are unique in the table (nulls excepted).
    bool Unique() const { return m_unique; }
    ColumnDef& SetUnique(bool unique)
    {
        m_unique = unique;
        return *this;
    }
    // The value a new row gets when none is given (empty: null).
    const Value& Default() const { return m_default; }
    ColumnDef& SetDefault(const Value& value)
    {
        m_default = value;
        return *this;
    }
    // The coordinate system of a geometry column (empty when unknown).
    const CoordSys& GetCoordSys() const { return m_coordSys; }
    ColumnDef& SetCoordSys(const CoordSys& cs)
    {
        m_coordSys = cs;
        return *this;
    }

private:
    std::wstring m_name;
    DataType m_type = DataType::Text;
    bool m_unique = false;
    Value m_default;
    CoordSys m_coordSys;
};

} // namespace fdo
