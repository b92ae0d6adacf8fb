#pragma once
// A raster whose float reads are scaled and shifted (an import's height scaling and offset):
// every value v of a Float32 read becomes scale * v + bias. Cells without a value
// (IImage::NoDataValue) stay so: scaling them would turn the marker into a height.

#include "core_api/CoreApiExport.h"
#include "core_api/Import/Raster/DecoratedRasterData.h"

namespace kvo {

class YMR_COREAPI_EXPORT ScaleAndBiasRasterData : public DecoratedRasterData
{
public:
    ScaleAndBiasRasterData(IRasterDataPtr decorated, float scale, float bias)
        : DecoratedRasterData(std::move(decorated)), m_scale(scale), m_bias(bias)
    {
    }

    IImagePtr readImage(const CellBox& cells, int pixelFormat, const std::vector<uint64_t>& bands,
                        const std::vector<float>& noDataValues, const ymr::Color* mask) const override;

private:
    float m_scale;
    float m_bias;
};

} // namespace kvo
