/*
 * Reads and writes the model's property row through the column accessors of DatabaseObject. The
 * boundary is stored as a WKB blob in one column, and both setGeometry overloads end in writing
 * that blob or null. getBoundary reads it back and can fall back on an extent gathered from the
 * object classes through CityObject::queryExtent.
 */
#include "YMR_Data/City.h"

#include "FdoBridge/DatabaseDef.h"
#include "YMR_Data/CityObject.h"

namespace kvo {

City::City(Database* db) : DatabaseObject(db, std::wstring(L"City")) {}

const wchar_t* City::_Geometry()
{
    return L"Geometry";
}
const wchar_t* City::_GenerateDateTime()
{
    return L"GenerateDateTime";
}
const wchar_t* City::_CoordSysWkt()
{
    return L"CoordSysWkt";
}
const wchar_t* City::_LengthUnit()
{
    return L"LengthUnit";
}
const wchar_t* City::_SkyType()
{
    return L"SkyType";
}
const wchar_t* City::_SkyTex()
{
    return L"SkyTex";
}
const wchar_t* City::_MaxTileSize()
{
    return L"MaxTileSize";
}
const wchar_t* City::_DefaultTerrainStyle()
{
    return L"DefaultTerrainStyle";
}

bool City::getSketch2DMode() const
{
    const fdo::TableDef* def = tableDef();
    // The column is looked up first, so getInt is not called on a model that lacks it.
    return def && def->IndexOf(L"Sketch2DMode") >= 0 && getInt(L"Sketch2DMode") != 0;
}

void City::setDescription(const wchar_t* text)
{
    setText(_Description(), text);
}

void City::setGeometry(const ymr::BBox2d& box)
{
    // An empty box becomes an empty pointer, which the other overload stores as null.
    setGeometry(box.isEmpty() ? GeometryBufferPtr() : GeometryBuffer::FromBBox(box));
}

void City::setGeometry(const GeometryBufferPtr& geometry)
{
    if (geometry) {
        setValue(_Geometry(), fdo::Value(geometry->ToWkb()));
    } else {
        setGeometryNull();
    }
}

void City::setGeometryNull()
{
    setNull(_Geometry());
}

void City::setSkyType(SkyType type)
{
    setInt(_SkyType(), static_cast<int64_t>(type));
}

void City::setSkyTex(const wchar_t* path)
{
    setText(_SkyTex(), path);
}

GeometryBufferPtr City::getBoundary(bool withExtent) const
{
    // A stored blob wins even when withExtent is true; the extent is not merged into it.
    const fdo::Value v = getValue(_Geometry());
    if (v.kind() == fdo::Value::Kind::Blob) {
        return GeometryBuffer::FromWkb(v.Blob());
    }
    if (!withExtent || !database()) {
        return {};
    }
    ymr::BBox2d box;
    const fdo::DatabaseDef& schema = database()->Schema();
    for (int i = 0; i < schema.Count(); ++i) {
        // Classes of type None are left out of the extent. The schema index doubles as the class
        // id of the CityObject.
        if (schema[i].ClassType() != static_cast<int>(ClassType::None)) {
            CityObject objects(database(), static_cast<int16_t>(i));
            box.add(objects.queryExtent());
        }
    }
    // The computed rectangle is only returned, not written to the row, so a later call gathers it
    // again.
    return box.isEmpty() ? GeometryBufferPtr() : GeometryBuffer::FromBBox(box);
}

} // namespace kvo
