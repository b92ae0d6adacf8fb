/*
 * Holds an icon's own copy of its pixels and maps a screen point back to the colour drawn there.
 */
#include "VireoYMR/Core/Render/PixelIcon2D.h"

#include <cmath>

namespace Vireo {

PixelIcon2D::PixelIcon2D(int32_t width, int32_t height, const uint8_t* pixels, int32_t format)
    : m_width(width), m_height(height), m_format(format)
{
    // The sizes are widened before multiplying, so the product is not computed in 32-bit int.
    if (width >= 1 && height >= 1 && pixels) {
        m_pixels.assign(pixels, pixels + std::size_t(width) * std::size_t(height) * 4u);
    }
}

bool PixelIcon2D::ColorAt(const Point2D& p, double rgb[3]) const
{
    const double width = GetWidth();
    const double height = GetHeight();
    if (m_pixels.empty() || !(width > 0.0) || !(height > 0.0)) {
        return false;
    }
    const Point2D lo = GetRect().Min();
    const double fx = (p.x - lo.x) / width;
    const double fy = (p.y - lo.y) / height;
    const double column = std::floor(double(m_width) * fx);
    // Screen y grows upwards while rows run down: with 4 rows, fy = 0.9 gives floor(0.4) = row 0,
    // and fy = 0 gives row 4, which the next test rejects.
    const double row = std::floor(double(m_height) * (1.0 - fy));
    // Checked while still double, so NaN and out-of-range values never reach the casts to an
    // index.
    if (!(column >= 0.0 && column < double(m_width) && row >= 0.0 && row < double(m_height))) {
        return false;
    }
    const uint8_t* pixel = &m_pixels[(std::size_t(row) * std::size_t(m_width) + std::size_t(column)) * 4u];
    if (pixel[3] == 0) {
        return false;
    }
    const bool bgra = m_format == kFormatBgra;
    const double scale = 0.00392156862745098; // 1 / 255
    rgb[0] = (bgra ? pixel[2] : pixel[0]) * scale;
    rgb[1] = pixel[1] * scale;
    rgb[2] = (bgra ? pixel[0] : pixel[2]) * scale;
    return true;
}

} // namespace Vireo
