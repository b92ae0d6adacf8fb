#pragma once
// A row object of the terrain-surface class: a height tile or a TIN file.

#include "YMR_Data/TerrainBase.h"

namespace kvo {

class TerrainSurface : public TerrainBase
{
public:
    using TerrainBase::TerrainBase;
    // Bound to the class named ClassName().
    explicit TerrainSurface(Database* db) : TerrainBase(db, std::wstring(ClassName())) {}

    static const wchar_t* ClassName();
    static const wchar_t* _SurfaceType();
    static const wchar_t* _NumberOfTriangles();
    static const wchar_t* _MinZ();
    static const wchar_t* _MaxZ();

    void setSurfaceType(int type) { setInt(_SurfaceType(), type); }
    void setNumberOfTriangles(int64_t count) { setInt(_NumberOfTriangles(), count); }
    void setMinZ(double z) { setDouble(_MinZ(), z); }
    void setMaxZ(double z) { setDouble(_MaxZ(), z); }
};

} // namespace kvo
