#pragma once
// Statistics of float images.

#include "YMR_Core/BBox.h"
#include "YMR_Core/Image.h"

namespace kvo {

class ImageUtils
{
public:
    // The smallest and largest value of level 0 of a Float32 image, leaving out the cells
    // without a value (IImage::NoDataValue, NaN); the empty range when there is none or the
    // image is of another format.
    static ymr::BBox<1, float> MinMaxRange(const IImage& image);
};

} // namespace kvo
