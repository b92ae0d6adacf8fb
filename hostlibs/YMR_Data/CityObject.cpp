/*
 * Keeps a feature's geometry blob and its bounding box, held in four plain columns, in step. The
 * geometry setters write both: through column slots when the class has all five columns, otherwise
 * by name. queryExtent then works from the box columns alone and does not decode a geometry. Code
 * that changes one without the other would make the extents wrong.
 */
#include "YMR_Data/CityObject.h"

#include "FdoBridge/Database.h"
#include "FdoBridge/TableSqlite.h"

#include <algorithm>
#include <limits>
#include <vector>

namespace kvo {

const wchar_t* CityObject::_ExternalID()
{
    return L"ExternalID";
}
const wchar_t* CityObject::_Name()
{
    return L"Name";
}
const wchar_t* CityObject::_DataSourceID()
{
    return L"DataSourceID";
}
const wchar_t* CityObject::_Geometry()
{
    return L"Geometry";
}
const wchar_t* CityObject::_MinX()
{
    return L"MinX";
}
const wchar_t* CityObject::_MinY()
{
    return L"MinY";
}
const wchar_t* CityObject::_MaxX()
{
    return L"MaxX";
}
const wchar_t* CityObject::_MaxY()
{
    return L"MaxY";
}

// The expression is built in postfix order: column, constant, then the comparison that joins them.
static fdo::Expression columnFilter(const wchar_t* column, const fdo::Value& value, int op)
{
    fdo::Expression filter;
    fdo::ExprBuilder(filter).Identifier(column).Constant(value).CmpOp(op);
    return filter;
}

fdo::Expression CityObject::CreateFilterByDataSourceID(const std::wstring& dataSourceId, int op)
{
    return columnFilter(_DataSourceID(), fdo::Value(dataSourceId), op);
}

fdo::Expression CityObject::CreateFilterByExternalID(const fdo::Value& externalId, int op)
{
    return columnFilter(_ExternalID(), externalId, op);
}

ymr::BBox2d CityObject::queryExtent(const fdo::Expression* filter)
{
    const fdo::TableDef* def = tableDef();
    fdo::Database* conn = database() ? database()->GetPooledConnection() : nullptr;
    fdo::Table* table = conn ? conn->GetTable(classId()) : nullptr;
    if (!def || !table) {
        return ymr::BBox2d();
    }
    std::vector<int> columns;
    // This order fixes the meaning of the result indexes below: 0 and 1 are the minimum columns, 2
    // and 3 the maximum ones. A class lacking one of them gives a default box.
    for (const wchar_t* name : {_MinX(), _MinY(), _MaxX(), _MaxY()}) {
        columns.push_back(def->IndexOf(name));
        if (columns.back() < 0) {
            return ymr::BBox2d();
        }
    }
    // The smallest minimum and the largest maximum; a model database reads them in one pass.
    std::vector<fdo::Value> mins(4), maxs(4);
    if (auto* sqlite = dynamic_cast<fdo::TableSqlite*>(table)) {
        if (!sqlite->MinMax(columns, filter, mins, maxs)) {
            return ymr::BBox2d();
        }
    } else {
        for (size_t i = 0; i < 4; ++i) {
            if (!table->MinMax(columns[i], filter, mins[i], maxs[i])) {
                return ymr::BBox2d();
            }
        }
    }
    // Each column yields both a minimum and a maximum, but only four of the eight count. For boxes
    // (0,0)-(2,1) and (5,-1)-(6,3), mins[0] is 0, mins[1] is -1, maxs[2] is 6 and maxs[3] is 3. A
    // null among them gives a default box instead of being read as a number.
    const fdo::Value* corners[] = {&mins[0], &mins[1], &maxs[2], &maxs[3]};
    for (const fdo::Value* v : corners) {
        if (v->IsNull()) {
            return ymr::BBox2d();
        }
    }
    return ymr::makeBox2d(mins[0].AsReal(), mins[1].AsReal(), maxs[2].AsReal(), maxs[3].AsReal());
}

const int* CityObject::geometryColumns()
{
    // A first entry of -2 means the columns have not been looked up yet, while -1 marks a missing
    // one. The result is kept in the object, so writing many rows costs one lookup by name.
    // Without a table definition all five become -1, and that is kept too.
    if (m_geometryColumns[0] == -2) {
        const fdo::TableDef* def = tableDef();
        const wchar_t* const names[] = {_Geometry(), _MinX(), _MinY(), _MaxX(), _MaxY()};
        for (int i = 0; i < 5; ++i) {
            m_geometryColumns[i] = def ? def->IndexOf(names[i]) : -1;
        }
    }
    return m_geometryColumns;
}

void CityObject::setGeometry(const GeometryBufferPtr& geometry)
{
    // The box columns are cleared along with the blob; otherwise queryExtent would still count the
    // old box.
    if (!geometry) {
        for (const wchar_t* c : {_Geometry(), _MinX(), _MinY(), _MaxX(), _MaxY()}) {
            setNull(c);
        }
        return;
    }
    setGeometry(*geometry);
}

void CityObject::setGeometry(const GeometryBuffer& geometry)
{
    const int* columns = geometryColumns();
    // Entries 1 to 4 are the box columns. The slot path needs all five, since setBoxSlots uses the
    // indexes unchecked.
    if (columns[0] < 0 || std::count(columns + 1, columns + 5, -1) != 0) {
        setGeometryByName(geometry.ToWkb(), geometry.GetBBox2d());
        return;
    }
    setValueSlot(columns[0])->SetBlob(geometry.ToWkb());
    setBoxSlots(geometry.GetBBox2d());
}

// Stores bytes that are already WKB, without decoding them. The box is taken as given, so the
// caller must pass the one that belongs to the geometry.
void CityObject::setGeometryWkb(const std::vector<uint8_t>& wkb, const ymr::BBox2d& box)
{
    const int* columns = geometryColumns();
    if (columns[0] < 0 || std::count(columns + 1, columns + 5, -1) != 0) {
        setGeometryByName(wkb, box);
        return;
    }
    setValueSlot(columns[0])->SetBlob(wkb.data(), wkb.size());
    setBoxSlots(box);
}

// The blob is taken by value so that it can be moved into the column value: setGeometry hands over
// a temporary, while setGeometryWkb has its bytes copied.
void CityObject::setGeometryByName(std::vector<uint8_t> wkb, const ymr::BBox2d& box)
{
    // A class without some of the columns: by name, which logs the missing ones.
    setValue(_Geometry(), fdo::Value(std::move(wkb)));
    const wchar_t* const names[] = {_MinX(), _MinY(), _MaxX(), _MaxY()};
    const double corners[] = {box.min[0], box.min[1], box.max[0], box.max[1]};
    for (int i = 0; i < 4; ++i) {
        // An empty box is stored as nulls, so its corner numbers do not enter the minimum and
        // maximum of queryExtent.
        if (box.isEmpty()) {
            setNull(names[i]);
        } else {
            setDouble(names[i], corners[i]);
        }
    }
}

// Call only after checking that geometryColumns found all the columns. The corners are in the same
// order as entries 1 to 4, hence the i + 1; entry 0 is the geometry.
void CityObject::setBoxSlots(const ymr::BBox2d& box)
{
    const int* columns = geometryColumns();
    const double corners[] = {box.min[0], box.min[1], box.max[0], box.max[1]};
    for (int i = 0; i < 4; ++i) {
        fdo::Value* slot = setValueSlot(columns[i + 1]);
        if (box.isEmpty()) {
            slot->SetNull();
        } else {
            slot->SetReal(corners[i]);
        }
    }
}

GeometryBufferPtr CityObject::getGeometry() const
{
    const fdo::Value v = getValue(_Geometry());
    // A null or any other non-blob value gives an empty pointer. The box columns are not
    // consulted.
    return v.kind() == fdo::Value::Kind::Blob ? GeometryBuffer::FromWkb(v.Blob()) : GeometryBufferPtr();
}

void CityObject::setExternalID(const wchar_t* id)
{
    setText(_ExternalID(), id);
}
std::wstring CityObject::getExternalID() const
{
    return getText(_ExternalID());
}
void CityObject::setDataSourceID(const wchar_t* id)
{
    setText(_DataSourceID(), id);
}
std::wstring CityObject::getDataSourceID() const
{
    return getText(_DataSourceID());
}

} // namespace kvo
