/*
 * Holds a row as a vector of values whose length is fixed when SetDef binds a definition, and
 * resolves column names through that definition. Get answers a bad index with one shared empty
 * value, which is why it returns const. Geom parses the WKB again on each call, and GeomBBOX goes
 * through it.
 */
#include "FdoBridge/Row.h"

namespace fdo {

const Value& Row::empty()
{
    static const Value value;
    return value;
}

Row::Row(const TableDef* def) : m_def(nullptr)
{
    SetDef(def);
}

void Row::SetDef(const TableDef* def)
{
    m_def = def;
    m_values.assign(def ? static_cast<size_t>(def->ColumnCount()) : 0u, Value());
}

Value& Row::Set(int index, const Value& value)
{
    if (index < 0 || index >= Count()) {
        // Reset on each miss, so a value written to an unknown column is not read back later.
        m_scratch = Value();
        return m_scratch;
    }
    return m_values[static_cast<size_t>(index)] = value;
}

bool Row::Has(const std::wstring& column) const
{
    return m_def && m_def->IndexOf(column) >= 0;
}

Value& Row::operator[](const std::wstring& column)
{
    const int index = m_def ? m_def->IndexOf(column) : -1;
    if (index < 0) {
        m_scratch = Value();
        return m_scratch;
    }
    // The index is not checked against m_values, so the definition must not gain columns after
    // SetDef.
    return m_values[static_cast<size_t>(index)];
}

const Value& Row::operator[](const std::wstring& column) const
{
    return Get(m_def ? m_def->IndexOf(column) : -1);
}

void Row::Invalidate()
{
    for (auto& v : m_values) {
        v.Clear();
    }
}

int64_t Row::ID() const
{
    if (!m_def || m_def->ID() < 0) {
        return -1;
    }
    const Value& v = Get(m_def->ID());
    return v.IsNull() ? -1 : v.AsInt();
}

kvo::GeometryBufferPtr Row::Geom() const
{
    if (!m_def || m_def->IndexOfGeom() < 0) {
        return {};
    }
    const Value& v = Get(m_def->IndexOfGeom());
    if (v.kind() != Value::Kind::Blob) {
        return {};
    }
    return kvo::GeometryBuffer::FromWkb(v.Blob());
}

ymr::BBox2d Row::GeomBBOX() const
{
    const kvo::GeometryBufferPtr geometry = Geom();
    return geometry ? geometry->GetBBox2d() : ymr::BBox2d();
}

} // namespace fdo
