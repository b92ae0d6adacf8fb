/*
 * Scans a float image once and grows a one-dimensional box around its valid values.
 */
#include "YMR_Raster/ImageUtils.h"

#include <cmath>

namespace kvo {

ymr::BBox<1, float> ImageUtils::MinMaxRange(const IImage& image)
{
    ymr::BBox<1, float> range;
    if (image.format() != IImage::Float32) {
        return range;
    }
    for (unsigned y = 0; y < image.height(); ++y) {
        const float* row = image.floatRow(y);
        for (unsigned x = 0; x < image.width(); ++x) {
            const float v = row[x];
            // NaN needs its own test: it compares unequal to NoDataValue and would pass the first
            // one.
            if (v != IImage::NoDataValue && !std::isnan(v)) {
                range.add(ymr::Vec<1, float>{{v}});
            }
        }
    }
    return range;
}

} // namespace kvo
