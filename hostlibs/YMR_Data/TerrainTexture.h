#pragma once
// A row object of the terrain-texture class: one image tile draped on the terrain.

#include "YMR_Data/TerrainBase.h"

namespace kvo {

class TerrainTexture : public TerrainBase
{
public:
    using TerrainBase::TerrainBase;
    // Bound to the class named ClassName().
    explicit TerrainTexture(Database* db) : TerrainBase(db, std::wstring(ClassName())) {}

    static const wchar_t* ClassName();
};

} // namespace kvo
