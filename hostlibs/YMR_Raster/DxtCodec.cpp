#include "YMR_Raster/DxtCodec.h"

#include "YMR_Core/Image.h"

#include <squish.h>

#include <algorithm>
#include <cstring>

namespace kvo {

namespace {
int squishFlags(int format)
{
    // The range fit: some seventy times as fast as the cluster fit on photographs, for colours a
    // little less exact than a viewer of terrain from above shows.
    return (format == IImage::DXT1 ? squish::kDxt1 : squish::kDxt5) | squish::kColourRangeFit;
}
} // namespace

// The library's whole-image functions run their own OpenMP team; blocks are compressed here one
// by one so that the caller's threads are the only ones.
bool DxtCodec::Compress(const uint8_t* rgba, unsigned width, unsigned height, size_t pitch, uint8_t* blocks,
                        int format)
{
    if (format != IImage::DXT1 && format != IImage::DXT5) {
        return false;
    }
    const int flags = squishFlags(format);
    const size_t blockBytes = format == IImage::DXT1 ? 8 : 16;
    uint8_t block[64];
    uint8_t* out = blocks;
    for (unsigned by = 0; by < height; by += 4) {
        for (unsigned bx = 0; bx < width; bx += 4) {
            int mask = 0;
            std::memset(block, 0, sizeof block);
            for (unsigned y = 0; y < 4 && by + y < height; ++y) {
                const unsigned n = std::min(4u, width - bx);
                std::memcpy(block + y * 16, rgba + (by + y) * pitch + bx * 4, n * 4);
                mask |= ((1 << n) - 1) << (y * 4);
            }
            squish::CompressMasked(block, mask, out, flags);
            out += blockBytes;
        }
    }
    return true;
}

bool DxtCodec::Decompress(const uint8_t* blocks, unsigned width, unsigned height, int format, uint8_t* rgba)
{
    if (format != IImage::DXT1 && format != IImage::DXT5) {
        return false;
    }
    squish::DecompressImage(rgba, static_cast<int>(width), static_cast<int>(height), blocks,
                            format == IImage::DXT1 ? squish::kDxt1 : squish::kDxt5);
    return true;
}

} // namespace kvo
