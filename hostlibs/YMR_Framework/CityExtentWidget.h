#pragma once
// The host's widget for the extent of a city model; callers use its test of whether a region is
// an axis-aligned rectangle (edited as an extent rather than as a polygon).

#include "YMR_Core/GeometryBuffer.h"

namespace kvo {

class CityExtentWidget
{
public:
    // True for one polygon of one ring whose corners are the four corners of its 2D box (the
    // ring may repeat its first point at the end); false for anything else, empty included.
    static bool isExtent(const GeometryBufferPtr& region);

private:
    CityExtentWidget() = delete;
};

} // namespace kvo
