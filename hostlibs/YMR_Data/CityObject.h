#pragma once
// A row object of a feature class: the columns every feature class has (GUID, description,
// external id, data source, geometry with its plan box), and filters over them.

#include "YMR_Core/BBox.h"
#include "YMR_Core/GeometryBuffer.h"
#include "YMR_Data/DatabaseObject.h"

#include <cstdint>
#include <vector>

namespace kvo {

class CityObject : public DatabaseObject
{
public:
    using DatabaseObject::DatabaseObject;

    static const wchar_t* _ExternalID();
    static const wchar_t* _DataSourceID();
    static const wchar_t* _Geometry();
    static const wchar_t* _MinX();
    static const wchar_t* _MinY();
    static const wchar_t* _MaxX();
    static const wchar_t* _MaxY();
    // Only some classes have a name column; setting it elsewhere is ignored.
    static const wchar_t* _Name();

    // Filters "column <op> value" on the data-source id (a data source's GUID) and on the
    // external id; op is an fdo::ExprBuilder::CmpOps code. The value is bound when the filter
    // runs, and can be changed afterwards through Expression::ConstantAt(0).
    static fdo::Expression CreateFilterByDataSourceID(const std::wstring& dataSourceId,
                                                      int op = fdo::ExprBuilder::Equal);
    static fdo::Expression CreateFilterByExternalID(const fdo::Value& externalId,
                                                    int op = fdo::ExprBuilder::Equal);

    // The plan box of the objects the filter selects (null: all); empty when none has a geometry.
    ymr::BBox2d queryExtent(const fdo::Expression* filter = nullptr);

    // Sets the geometry (WKB) and its plan box; an empty pointer sets all of them null.
    void setGeometry(const GeometryBufferPtr& geometry);
    void setGeometry(const GeometryBuffer& geometry);
    // The same from WKB bytes that are what GeometryBuffer::ToWkb gives of a geometry whose plan
    // box is box: an import that has the bytes already is spared their parse and encoding.
    void setGeometryWkb(const std::vector<uint8_t>& wkb, const ymr::BBox2d& box);
    GeometryBufferPtr getGeometry() const;
    void setExternalID(const wchar_t* id);
    std::wstring getExternalID() const;
    void setDataSourceID(const wchar_t* id);
    std::wstring getDataSourceID() const;
    void setName(const wchar_t* name) { setText(_Name(), name); }
    std::wstring getName() const { return getText(_Name()); }
    void setDescription(const wchar_t* text) { setText(_Description(), text); }
    std::wstring getDescription() const { return getText(_Description()); }

private:
    // The columns of the geometry and its plan box (Geometry, MinX, MinY, MaxX, MaxY), looked up
    // once: an import sets them for every row.
    const int* geometryColumns();
    // The geometry and its box by column name (a class without some of the columns).
    void setGeometryByName(std::vector<uint8_t> wkb, const ymr::BBox2d& box);
    // The box columns, when the class has all of them.
    void setBoxSlots(const ymr::BBox2d& box);
    int m_geometryColumns[5] = {-2, -2, -2, -2, -2};
};

} // namespace kvo
