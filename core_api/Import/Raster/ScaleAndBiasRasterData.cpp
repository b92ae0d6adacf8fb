/*
 * Applies a linear scale and offset to the heights read from the decorated raster. Images in other
 * pixel formats, failed reads and the neutral pair 1 and 0 pass through unchanged.
 */
#include "core_api/Import/Raster/ScaleAndBiasRasterData.h"

namespace kvo {

IImagePtr ScaleAndBiasRasterData::readImage(const CellBox& cells, int pixelFormat,
                                            const std::vector<uint64_t>& bands,
                                            const std::vector<float>& noDataValues,
                                            const ymr::Color* mask) const
{
    IImagePtr image = DecoratedRasterData::readImage(cells, pixelFormat, bands, noDataValues, mask);
    if (!image || pixelFormat != IImage::Float32 || (m_scale == 1.0f && m_bias == 0.0f)) {
        return image;
    }
    for (unsigned y = 0; y < image->height(); ++y) {
        float* row = image->floatRow(y);
        for (unsigned x = 0; x < image->width(); ++x) {
            // Missing cells keep their marker; scaled, they would pass for real heights.
            if (row[x] != IImage::NoDataValue) {
                row[x] = m_scale * row[x] + m_bias;
            }
        }
    }
    return image;
}

} // namespace kvo
