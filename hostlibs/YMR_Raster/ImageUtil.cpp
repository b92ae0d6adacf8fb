/*
 * Makes, converts, resizes and reduces four-channel byte images in memory, with DXT blocks as a
 * further source or target format. One 2 x 2 averaging step serves both ways of building a mip
 * chain: in one go from a whole image, or from bands of rows whose results go to a sink level
 * after level. The banded way keeps level 1 in colour while level 0 streams through, and derives
 * the smaller levels from it once the last row is in. Resizing instead runs a filter along rows
 * and then along columns, with weights worked out once per axis.
 */
#include "YMR_Raster/ImageUtil.h"

#include "YMR_Core/MemoryImage.h"
#include "YMR_Raster/DxtCodec.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <vector>

namespace kvo {

namespace {

// One level from the one above: the mean of each 2 x 2 square (a missing edge row or column
// repeats the last one).
void halve(const uint8_t* src, unsigned sw, unsigned sh, uint8_t* dst, unsigned dw, unsigned dh,
           bool weightByAlpha)
{
    // With five source rows and dh = 2, rows 0-1 and 2-3 are averaged and row 4 goes unused. With
    // a single source row y1 falls back to y0, so that row counts twice.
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
                // Weighting keeps the colour of transparent pixels from bleeding in. One pixel of
                // red 200 and alpha 255 beside three of alpha 0 gives (51000 + 127) / 255 = 200,
                // where the plain mean would give a darker red. Four transparent pixels give 0,
                // which also avoids dividing by zero.
                if (weightByAlpha) {
                    const unsigned sum =
                        p[0][c] * p[0][3] + p[1][c] * p[1][3] + p[2][c] * p[2][3] + p[3][c] * p[3][3];
                    out[c] = alpha ? static_cast<uint8_t>((sum + alpha / 2) / alpha) : 0;
                } else {
                    out[c] = static_cast<uint8_t>((p[0][c] + p[1][c] + p[2][c] + p[3][c] + 2) / 4);
                }
            }
            // Alpha itself is a plain mean in both modes; adding 2 before dividing by 4 rounds to
            // nearest.
            out[3] = static_cast<uint8_t>((alpha + 2) / 4);
        }
    }
}

} // namespace

IImagePtr ImageUtil::CreateImage(unsigned width, unsigned height, int format, int levels)
{
    // A level count below 1 must be refused before the cast to unsigned, which would turn -1 into
    // a huge count.
    if (levels < 1 || IImage::BitsPerPixel(format) == 0) {
        return nullptr;
    }
    // Running out of memory is reported as null, like a bad argument, so callers need just one
    // check.
    try {
        return std::make_shared<MemoryImage>(width, height, format, static_cast<unsigned>(levels));
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

// Rounds up: 10 with a multiple of 4 leaves a rest of 2 and gives 12, while 12 stays 12. A
// multiple below 2 returns the value unchanged, which also keeps a zero out of the division.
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
    // Both accepted formats hold alpha in byte 3 of a pixel, so one scan serves them.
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
            // The first value strictly between 0 and 255 settles the answer, so the scan ends
            // there. A 0 only lowers the hint to AlphaBinary, because a later pixel may still be
            // translucent.
            if (a != 0) {
                return AlphaTranslucent;
            }
            hint = AlphaBinary;
        }
    }
    return hint;
}

// The source must be RGBA8. Null stands for an unsupported format as well as for a failed
// allocation.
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
            // source is the colour form of the level above; at level 0 it is the image itself,
            // which is compressed or copied without being reduced.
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
                    // After the swap above holds the level just made, and the older buffer is
                    // overwritten in the next round. source has to be set again, since it still
                    // points into that older buffer.
                    above.swap(level);
                    source = above.data();
                }
            } else {
                if (l == 0) {
                    std::copy(colours, colours + size_t(lw) * lh * 4, target);
                }
                // Without blocks the chain itself holds the colours, so the next level is reduced
                // straight from the one just written.
                source = target;
            }
        }
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
    return chain;
}

// Call addRows from the top row down until the height is reached, then finish once. The sink
// receives level 0 band by band and then each smaller level whole, and returns false to stop.
BandedMipChain::BandedMipChain(unsigned width, unsigned height, int format, Sink sink)
    : m_width(width), m_height(height), m_format(format), m_sink(std::move(sink))
{
}

bool BandedMipChain::addRows(const uint8_t* rows, unsigned count)
{
    const bool blocks = m_format == IImage::DXT1 || m_format == IImage::DXT5;
    // Blocks are four rows high, so a band can only start at a multiple of four. A band with
    // another row count can therefore only be the last: after it, further rows are refused. So are
    // rows beyond the image height.
    if ((!blocks && m_format != IImage::RGBA8) || count == 0 || m_rows % 4 != 0 ||
        count > m_height - m_rows) {
        return false;
    }
    const size_t pitch = size_t(m_width) * 4;
    if (blocks) {
        m_blocks.resize(IImage::LevelSize(m_format, m_width, count));
        DxtCodec::Compress(rows, m_width, count, pitch, m_blocks.data(), m_format);
        // m_blocks is reused for the next band or level, so the sink has to be done with the bytes
        // when it returns.
        if (!m_sink(m_blocks.data(), m_blocks.size())) {
            return false;
        }
    } else if (!m_sink(rows, pitch * count)) {
        return false;
    }
    // Level 1 row y is the mean of rows 2y and 2y + 1, which share a band (bands start at even
    // rows); an odd last row is left out, a one-row image halves itself.
    const unsigned w1 = IImage::LevelWidth(m_width, 1), h1 = IImage::LevelWidth(m_height, 1);
    if (IImage::FullChainLevels(m_width, m_height) > 1) {
        // The size is the same for each band, so only the first call allocates and later ones keep
        // the rows already reduced.
        m_second.resize(size_t(w1) * h1 * 4);
        // For a band of four rows starting at m_rows = 4, y runs over 2 and 3, which read the
        // band's rows 0-1 and 2-3.
        for (unsigned y = (m_rows + 1) / 2; y < h1 && 2 * y < m_rows + count; ++y) {
            const unsigned pair = std::min(2u, m_height - 2 * y);
            halve(rows + size_t(2 * y - m_rows) * pitch, m_width, pair, m_second.data() + size_t(y) * w1 * 4,
                  w1, 1, true);
        }
    }
    m_rows += count;
    return true;
}

bool BandedMipChain::finish()
{
    const unsigned levels = IImage::FullChainLevels(m_width, m_height);
    // Smaller levels would contain unset rows if the image were incomplete, so nothing is sent
    // before all rows have arrived.
    if (m_rows != m_height) {
        return false;
    }
    const bool blocks = m_format != IImage::RGBA8;
    std::vector<uint8_t> level;
    for (unsigned l = 1; l < levels; ++l) {
        const unsigned lw = IImage::LevelWidth(m_width, l), lh = IImage::LevelWidth(m_height, l);
        if (l > 1) {
            level.resize(size_t(lw) * lh * 4);
            // m_second is replaced by its own reduction in each round, starting from the level 1
            // that addRows gathered. Level 1 is therefore gone after this loop.
            halve(m_second.data(), IImage::LevelWidth(m_width, l - 1), IImage::LevelWidth(m_height, l - 1),
                  level.data(), lw, lh, true);
            m_second.swap(level);
        }
        if (blocks) {
            m_blocks.resize(IImage::LevelSize(m_format, lw, lh));
            DxtCodec::Compress(m_second.data(), lw, lh, size_t(lw) * 4, m_blocks.data(), m_format);
            if (!m_sink(m_blocks.data(), m_blocks.size())) {
                return false;
            }
        } else if (!m_sink(m_second.data(), size_t(lw) * lh * 4)) {
            return false;
        }
    }
    return true;
}

} // namespace kvo

namespace kvo {

namespace {

// One axis of a resampling: for each target position, the source positions and their weights.
struct ResampleTaps
{
    // first[i] is the source position that weights[i][0] belongs to; the following weights belong
    // to the positions right after it.
    std::vector<unsigned> first;
    std::vector<std::vector<float>> weights;
};

ResampleTaps resampleTaps(unsigned from, unsigned to)
{
    ResampleTaps t;
    const double scale = double(from) / to;
    // The filter is a triangle. When shrinking it widens with the scale so that every source pixel
    // contributes; when enlarging it keeps a radius of 1, which is linear interpolation.
    const double radius = scale > 1 ? scale : 1.0;
    for (unsigned i = 0; i < to; ++i) {
        // Pixel centres lie at half positions, hence the two shifts by 0.5. Going from 4 to 2
        // pixels, target 0 has its centre at 0.5 and a radius of 2, so lo = 0 and hi = 2 with
        // weights 0.75, 0.75 and 0.25.
        const double centre = (i + 0.5) * scale - 0.5;
        const int lo = std::max(0, int(std::floor(centre - radius)) + 1);
        const int hi = std::min(int(from) - 1, int(std::ceil(centre + radius)) - 1);
        std::vector<float> w;
        double sum = 0;
        for (int s = lo; s <= hi; ++s) {
            const double v = std::max(0.0, 1.0 - std::fabs(s - centre) / radius);
            w.push_back(float(v));
            sum += v;
        }
        if (sum <= 0) {
            // A target pixel between source pixels at an edge: the nearest one.
            const int nearest = std::clamp(int(std::lround(centre)), 0, int(from) - 1);
            t.first.push_back(unsigned(nearest));
            t.weights.push_back({1.0f});
            continue;
        }
        // Dividing by the sum makes the weights add up to 1, so a flat colour stays the same even
        // where the edge cuts the triangle off.
        for (float& v : w) {
            v = float(v / sum);
        }
        t.first.push_back(unsigned(lo));
        t.weights.push_back(std::move(w));
    }
    return t;
}

} // namespace

void ImageUtil::ClearAlpha(IImage& image, uint8_t alpha)
{
    if (image.format() != IImage::RGBA8 && image.format() != IImage::BGRA8) {
        return;
    }
    uint8_t* p = image.data();
    for (size_t i = 3; i < image.dataSize(); i += 4) {
        p[i] = alpha;
    }
}

IImagePtr ImageUtil::CreateConvertedImage(const IImage& image, int format)
{
    const int from = image.format();
    const auto colourOrBlock = [](int f) {
        return f == IImage::RGBA8 || f == IImage::BGRA8 || IImage::IsBlockCompressed(f);
    };
    // Conversion always goes through an RGBA8 copy, so each format needs just one way in and one
    // way out. Other formats, such as Float32, give null.
    if (!colourOrBlock(from) || !colourOrBlock(format)) {
        return nullptr;
    }
    const unsigned w = image.width(), h = image.height();
    std::vector<uint8_t> rgba(size_t(w) * h * 4);
    if (IImage::IsBlockCompressed(from)) {
        DxtCodec::Decompress(image.data(), w, h, from, rgba.data());
    } else {
        std::copy(image.data(), image.data() + rgba.size(), rgba.begin());
        if (from == IImage::BGRA8) {
            for (size_t i = 0; i < rgba.size(); i += 4) {
                std::swap(rgba[i], rgba[i + 2]);
            }
        }
    }
    // The result has one level, whatever the source has.
    IImagePtr out = CreateImage(w, h, format, 1);
    if (!out) {
        return nullptr;
    }
    if (IImage::IsBlockCompressed(format)) {
        DxtCodec::Compress(rgba.data(), w, h, size_t(w) * 4, out->data(), format);
        return out;
    }
    if (format == IImage::BGRA8) {
        for (size_t i = 0; i < rgba.size(); i += 4) {
            std::swap(rgba[i], rgba[i + 2]);
        }
    }
    std::copy(rgba.begin(), rgba.end(), out->data());
    return out;
}

IImagePtr ImageUtil::CreateResizedImage(const IImage& image, unsigned width, unsigned height, bool alpha)
{
    // Zero sizes are refused here because resampleTaps divides by the target size and needs at
    // least one source pixel.
    if ((image.format() != IImage::RGBA8 && image.format() != IImage::BGRA8) || width == 0 || height == 0 ||
        image.width() == 0 || image.height() == 0) {
        return nullptr;
    }
    IImagePtr out = CreateImage(width, height, image.format(), 1);
    if (!out) {
        return nullptr;
    }
    const unsigned sw = image.width(), sh = image.height();
    // BGRA8 needs no swapping, since the first three channels are all treated alike.
    const ResampleTaps tx = resampleTaps(sw, width), ty = resampleTaps(sh, height);
    // Rows first into floats (colours premultiplied when weighting by alpha), then columns.
    std::vector<float> rows(size_t(width) * sh * 4);
    for (unsigned y = 0; y < sh; ++y) {
        const uint8_t* src = image.rowBytes(y);
        for (unsigned x = 0; x < width; ++x) {
            float acc[4] = {0, 0, 0, 0};
            const std::vector<float>& w = tx.weights[x];
            for (size_t k = 0; k < w.size(); ++k) {
                const uint8_t* p = src + size_t(tx.first[x] + k) * 4;
                // Premultiplying lets a pixel count by its opacity. Colour 200 at alpha 255 and
                // colour 0 at alpha 0, half each, give 100 with alpha 127.5; dividing by 0.5 below
                // restores 200.
                const float a = alpha ? p[3] / 255.0f : 1.0f;
                for (int c = 0; c < 3; ++c) {
                    acc[c] += w[k] * p[c] * a;
                }
                acc[3] += w[k] * p[3];
            }
            std::copy(acc, acc + 4, &rows[(size_t(y) * width + x) * 4]);
        }
    }
    for (unsigned y = 0; y < height; ++y) {
        uint8_t* dst = out->rowBytes(y);
        const std::vector<float>& w = ty.weights[y];
        for (unsigned x = 0; x < width; ++x) {
            float acc[4] = {0, 0, 0, 0};
            for (size_t k = 0; k < w.size(); ++k) {
                const float* p = &rows[(size_t(ty.first[y] + k) * width + x) * 4];
                for (int c = 0; c < 4; ++c) {
                    acc[c] += w[k] * p[c];
                }
            }
            const float a = alpha ? acc[3] / 255.0f : 1.0f;
            for (int c = 0; c < 3; ++c) {
                // A fully transparent result has no colour to restore and becomes 0 instead of
                // dividing by zero.
                const float v = alpha ? (a > 0 ? acc[c] / a : 0.0f) : acc[c];
                // Clamping comes first, so that adding 0.5 to round gives at most 255.5, which
                // still truncates to 255.
                dst[x * 4 + c] = static_cast<uint8_t>(std::clamp(v, 0.0f, 255.0f) + 0.5f);
            }
            dst[x * 4 + 3] = static_cast<uint8_t>(std::clamp(acc[3], 0.0f, 255.0f) + 0.5f);
        }
    }
    return out;
}

} // namespace kvo
