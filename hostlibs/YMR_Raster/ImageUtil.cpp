#include "YMR_Raster/ImageUtil.h"

#include "YMR_Core/MemoryImage.h"
#include "YMR_Raster/DxtCodec.h"

#include <new>
#include <vector>

namespace kvo {

namespace {

// One level from the one above: the mean of each 2 x 2 square (a missing edge row or column
// repeats the last one).
void halve(const uint8_t* src, unsigned sw, unsigned sh, uint8_t* dst, unsigned dw, unsigned dh,
           bool weightByAlpha)
{
    for (unsigned y = 0; y < dh; ++y) {
        const unsigned y0 = 2 * y < sh ? 2 * y : sh - 1;
        const unsigned y1 = 2 * y + 1 < sh ? 2 * y + 1 : y0;
        for (unsigned x = 0; x < dw; ++x) {
            const unsigned x0 = 2 * x < sw ? 2 * x : sw - 1;
            const unsigned x1 = 2 * x + 1 < sw ? 2 * x + 1 : x0;
            const uint8_t* p[4] = {src + (size_t(y0) * sw + x0) * 4, src + (size_t(y0) * sw + x1) * 4,
                                   src + (size_t(y1) * sw + x0) * 4, src + (size_t(y1) * sw + x1) * 4};
            uint8_t* out = dst + (size_t(y) * dw + x) * 4;
            const unsigned alpha = p[0][3] + p[1][3] + p[2][3] + p[3][3];
            for (int c = 0; c < 3; ++c) {
                if (weightByAlpha) {
                    const unsigned sum =
                        p[0][c] * p[0][3] + p[1][c] * p[1][3] + p[2][c] * p[2][3] + p[3][c] * p[3][3];
                    out[c] = alpha ? static_cast<uint8_t>((sum + alpha / 2) / alpha) : 0;
                } else {
                    out[c] = static_cast<uint8_t>((p[0][c] + p[1][c] + p[2][c] + p[3][c] + 2) / 4);
                }
            }
            out[3] = static_cast<uint8_t>((alpha + 2) / 4);
        }
    }
}

} // namespace

IImagePtr ImageUtil::CreateImage(unsigned width, unsigned height, int format, int levels)
{
    if (levels < 1 || IImage::BitsPerPixel(format) == 0) {
        return nullptr;
    }
    try {
        return std::make_shared<MemoryImage>(width, height, format, static_cast<unsigned>(levels));
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

int64_t ImageUtil::NextMultiple(int64_t value, int64_t multiple)
{
    if (multiple < 2) {
        return value;
    }
    const int64_t rest = value % multiple;
    return rest == 0 ? value : value + (multiple - rest);
}

ImageUtil::AlphaHint ImageUtil::ComputeAlphaHint(const IImage& image)
{
    if (image.format() != IImage::RGBA8 && image.format() != IImage::BGRA8) {
        return AlphaNone;
    }
    AlphaHint hint = AlphaOpaque;
    for (unsigned y = 0; y < image.height(); ++y) {
        const uint8_t* row = image.rowBytes(y);
        for (unsigned x = 0; x < image.width(); ++x) {
            const uint8_t a = row[x * 4 + 3];
            if (a == 255) {
                continue;
            }
            if (a != 0) {
                return AlphaTranslucent;
            }
            hint = AlphaBinary;
        }
    }
    return hint;
}

IImagePtr ImageUtil::CreateMipmaps(const IImage& image, int format, bool weightByAlpha)
{
    if (image.format() != IImage::RGBA8 ||
        (format != IImage::RGBA8 && format != IImage::DXT1 && format != IImage::DXT5)) {
        return nullptr;
    }
    const unsigned w = image.width(), h = image.height();
    const unsigned levels = IImage::FullChainLevels(w, h);
    auto chain = std::dynamic_pointer_cast<MemoryImage>(CreateImage(w, h, format, levels));
    if (!chain) {
        return nullptr;
    }
    // Each level is made from the one above and, for a block format, compressed at once: only
    // two colour levels are held at a time, never a colour copy of the whole chain.
    const bool blocks = format != IImage::RGBA8;
    std::vector<uint8_t> above, level;
    const uint8_t* source = image.data();
    try {
        for (unsigned l = 0; l < levels; ++l) {
            const unsigned lw = IImage::LevelWidth(w, l), lh = IImage::LevelWidth(h, l);
            uint8_t* target = chain->data() + chain->levelOffset(l);
            const uint8_t* colours = source;
            if (l > 0) {
                uint8_t* out = target;
                if (blocks) {
                    level.resize(size_t(lw) * lh * 4);
                    out = level.data();
                }
                halve(source, IImage::LevelWidth(w, l - 1), IImage::LevelWidth(h, l - 1), out, lw, lh,
                      weightByAlpha);
                colours = out;
            }
            if (blocks) {
                DxtCodec::Compress(colours, lw, lh, size_t(lw) * 4, target, format);
                if (l > 0) {
                    above.swap(level);
                    source = above.data();
                }
            } else {
                if (l == 0) {
                    std::copy(colours, colours + size_t(lw) * lh * 4, target);
                }
                source = target;
            }
        }
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
    return chain;
}

} // namespace kvo
