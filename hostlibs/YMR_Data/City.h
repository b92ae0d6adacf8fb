#pragma once
// The one row of model properties (class "City").

#include "YMR_Core/BBox.h"
#include "YMR_Core/GeometryBuffer.h"
#include "YMR_Data/DatabaseObject.h"

namespace kvo {

class City : public DatabaseObject
{
public:
    explicit City(Database* db);

    static const wchar_t* _Geometry();
    static const wchar_t* _GenerateDateTime();
    static const wchar_t* _CoordSysWkt();
    static const wchar_t* _LengthUnit();
    static const wchar_t* _SkyType();
    static const wchar_t* _SkyTex();
    static const wchar_t* _MaxTileSize();
    static const wchar_t* _DefaultTerrainStyle();

    void setDescription(const wchar_t* text);
    void setGeometry(const ymr::BBox2d& box);
    void setGeometry(const GeometryBufferPtr& geometry); // empty pointer: null
    void setGeometryNull();
    void setSkyType(SkyType type);
    void setSkyTex(const wchar_t* path);

    // The boundary of the current row. withExtent false: the stored geometry (empty pointer
    // when null). withExtent true: the stored geometry or, when it is null, the rectangle of the
    // extent of all city objects of the database (empty pointer when there are none).
    GeometryBufferPtr getBoundary(bool withExtent) const;
    // Whether the model is drawn as a 2D sketch (features lie on the existing ground and do
    // not grade it): the "Sketch2DMode" column of the current row; false for models without it.
    bool getSketch2DMode() const;
};

} // namespace kvo
