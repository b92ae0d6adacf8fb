#pragma once
// A raster placed by a cell-to-world matrix of its own (an import's offset), otherwise the
// decorated one.

#include "core_api/CoreApiExport.h"
#include "core_api/Import/Raster/DecoratedRasterData.h"

namespace kvo {

class YMR_COREAPI_EXPORT ReorientedRasterData : public DecoratedRasterData
{
public:
    ReorientedRasterData(IRasterDataPtr decorated, const ymr::Mat3d& cellToWorld)
        : DecoratedRasterData(std::move(decorated)), m_cellToWorld(cellToWorld)
    {
    }

    ymr::Mat3d getCellToWorld() const override { return m_cellToWorld; }

private:
    ymr::Mat3d m_cellToWorld;
};

} // namespace kvo
