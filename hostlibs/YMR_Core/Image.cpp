/*
 * Computes the byte sizes of rows, levels and MIP chains, each from the one before, with
 * BitsPerPixel as the base for uncompressed formats.
 */
#include "YMR_Core/Image.h"

namespace kvo {

unsigned IImage::BitsPerPixel(int format)
{
    switch (format) {
    case RGBA8:
    case BGRA8:
    case Float32:
        return 32;
    case DXT1:
        return 4;
    case DXT5:
        return 8;
    case Float16:
        return 16;
    default:
        return 0;
    }
}

size_t IImage::RowPitch(int format, unsigned width)
{
    if (IsBlockCompressed(format)) {
        // A partial block counts whole: a DXT1 row 5 pixels wide takes (5 + 3) / 4 = 2 blocks, 16
        // bytes.
        return size_t((width + 3) / 4) * (format == DXT1 ? 8 : 16);
    }
    return size_t(width) * BitsPerPixel(format) / 8;
}

size_t IImage::LevelSize(int format, unsigned width, unsigned height)
{
    const size_t rows = IsBlockCompressed(format) ? (size_t(height) + 3) / 4 : height;
    return RowPitch(format, width) * rows;
}

size_t IImage::ChainSize(int format, unsigned width, unsigned height, unsigned levels)
{
    size_t total = 0;
    for (unsigned l = 0; l < levels; ++l) {
        // LevelWidth only halves and clamps to 1, so it serves for the height too.
        total += LevelSize(format, LevelWidth(width, l), LevelWidth(height, l));
    }
    return total;
}

unsigned IImage::FullChainLevels(unsigned width, unsigned height)
{
    unsigned size = width > height ? width : height;
    unsigned levels = 1;
    // 256 x 100 halves 256 eight times, giving 9 levels.
    while (size > 1) {
        size >>= 1;
        ++levels;
    }
    return levels;
}

} // namespace kvo
