#pragma once
// An icon showing pixels held in memory: width × height pixels of 4 bytes, rows top to bottom.

#include "VireoYMR/Core/Render/Icon2D.h"
#include "VireoYMR/VireoYMRExport.h"

#include <cstdint>
#include <vector>

namespace Vireo {

class VIREO_YMR_EXPORT PixelIcon2D : public Icon2D
{
public:
    // Byte order of a pixel: blue, green, red, alpha; any other format is red, green, blue, alpha.
    static constexpr int32_t kFormatBgra = 1;

    // Copies width × height × 4 bytes of pixels; without pixels or with a width or height below 1
    // the icon has no buffer.
    PixelIcon2D(int32_t width, int32_t height, const uint8_t* pixels, int32_t format);

    int32_t GetPixelWidth() const { return m_width; }
    int32_t GetPixelHeight() const { return m_height; }
    int32_t GetFormat() const { return m_format; }
    // Null when the icon has no buffer.
    const uint8_t* GetPixels() const { return m_pixels.empty() ? nullptr : m_pixels.data(); }

    // The colour (red, green, blue, 0 to 1) of the pixel under screen point p, the icon's rectangle
    // stretched over the pixels with row 0 along its maximum y. False outside the rectangle (its
    // maximum x and minimum y edges are outside), without a buffer, on an empty rectangle or on a
    // fully transparent pixel.
    bool ColorAt(const Point2D& p, double rgb[3]) const;

private:
    int32_t m_width;
    int32_t m_height;
    int32_t m_format;
    std::vector<uint8_t> m_pixels;
};

} // namespace Vireo
