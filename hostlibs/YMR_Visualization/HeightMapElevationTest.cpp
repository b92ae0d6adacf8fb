/*
 * Answers height queries by bilinear interpolation between the four nearest pixels of an image it
 * holds.
 */
#include "YMR_Visualization/HeightMapElevationTest.h"

#include <algorithm>
#include <cmath>

namespace kvo {

HeightMapElevationTest::HeightMapElevationTest(const ymr::BBox2d& box, FloatImage heights)
    : m_box(box), m_heights(std::move(heights))
{
}

bool HeightMapElevationTest::getElevation(double x, double y, double& z) const
{
    const double w = m_box.max[0] - m_box.min[0];
    const double h = m_box.max[1] - m_box.min[1];
    if (m_heights.isNull() || !(w > 0) || !(h > 0) || x < m_box.min[0] || x > m_box.max[0] ||
        y < m_box.min[1] || y > m_box.max[1]) {
        return false;
    }
    const int iw = m_heights.width;
    const int ih = m_heights.height;
    // Pixel centres lie half a pixel in: with 4 pixels over x from 0 to 8, x = 3 gives 1.0, the
    // centre of pixel 1. The clamp extends the edge pixels' values over the outer half pixel.
    const double fx = std::clamp((x - m_box.min[0]) / w * iw - 0.5, 0.0, double(iw - 1));
    const double fy = std::clamp((m_box.max[1] - y) / h * ih - 0.5, 0.0, double(ih - 1));
    const int x0 = int(fx), y0 = int(fy);
    const int x1 = std::min(x0 + 1, iw - 1), y1 = std::min(y0 + 1, ih - 1);
    const double ax = fx - x0, ay = fy - y0;
    const double top = m_heights.at(x0, y0) * (1 - ax) + m_heights.at(x1, y0) * ax;
    const double bottom = m_heights.at(x0, y1) * (1 - ax) + m_heights.at(x1, y1) * ax;
    z = top * (1 - ay) + bottom * ay;
    // One NaN among the four pixels makes z NaN even at weight 0; z is overwritten in that case
    // too.
    return std::isfinite(z);
}

} // namespace kvo
