#pragma once
// Image utilities of the host: new images, MIP chains, block compression and the alpha hint
// that chooses between the two block formats.
//
// Every function is safe to call from several threads at once on different images.

#include "YMR_Core/Image.h"

#include <cstdint>
#include <functional>
#include <vector>

namespace kvo {

class ImageUtil
{
public:
    // What the alpha channel of a 32-bit colour image holds.
    enum AlphaHint
    {
        AlphaNone = 0,        // not a colour image
        AlphaOpaque = 1,      // every pixel 255
        AlphaBinary = 2,      // only 0 and 255
        AlphaTranslucent = 3, // values in between as well
    };

    // A new image of width x height pixels of the format with levels levels, all bytes zero;
    // null for an unknown format or a level count of 0, or when the bytes cannot be had.
    static IImagePtr CreateImage(unsigned width, unsigned height, int format, int levels);

    // value rounded up to a multiple of multiple (multiple below 2: value).
    static int64_t NextMultiple(int64_t value, int64_t multiple);

    // The alpha hint of a 32-bit colour image (RGBA8 or BGRA8), AlphaNone for other formats.
    static AlphaHint ComputeAlphaHint(const IImage& image);

    // The image with its full MIP chain down to 1 x 1, in the format: RGBA8 keeps the colours,
    // DXT1 and DXT5 block-compress every level. Each level averages 2 x 2 pixels of the one
    // above; with weightByAlpha the colours are weighted by their alpha, so that transparent
    // pixels do not darken the edges of what is visible. Null for a source that is not RGBA8
    // or a format other than RGBA8, DXT1 and DXT5.
    static IImagePtr CreateMipmaps(const IImage& image, int format, bool weightByAlpha);

    // Sets the alpha of every pixel of a 32-bit colour image (all levels); other formats stay.
    static void ClearAlpha(IImage& image, uint8_t alpha);

    // Level 0 of the image in another format: RGBA8, BGRA8, DXT1 or DXT5 from any of those four
    // (block formats are decoded, then encoded again). Null for another format.
    static IImagePtr CreateConvertedImage(const IImage& image, int format);

    // Level 0 of a 32-bit colour image resampled to width x height (both at least 1) in its
    // format: a tent filter as wide as the scale when shrinking, bilinear when growing. With
    // alpha, colours are weighted by their alpha so that transparent pixels do not bleed into
    // visible ones. Null for another format.
    static IImagePtr CreateResizedImage(const IImage& image, unsigned width, unsigned height, bool alpha);
};

// The bytes of ImageUtil::CreateMipmaps (with weightByAlpha) of an RGBA8 image that arrives in
// bands of rows, top to bottom, without the image ever being whole in memory: level 0 goes to
// the sink as each band comes (block-compressed for DXT1 and DXT5), the coarser levels once
// the last row is in. Holds the second level (a quarter of the image) and one level's
// compressed bytes at a time.
//
// Weighting colours by alpha changes nothing on opaque pixels, so the chain of an opaque image
// is also that of CreateMipmaps without weighting.
class BandedMipChain
{
public:
    // Takes bytes in file order; false stops the chain.
    using Sink = std::function<bool(const uint8_t* bytes, size_t size)>;

    // format: RGBA8, DXT1 or DXT5.
    BandedMipChain(unsigned width, unsigned height, int format, Sink sink);

    // The next count rows (width * 4 bytes each, contiguous). Every band but the last holds a
    // multiple of 4 rows. False for a band that breaks that or reaches past the image, or when
    // the sink refuses.
    bool addRows(const uint8_t* rows, unsigned count);
    // The coarser levels, after the last row; false when rows are missing or the sink refuses.
    bool finish();

private:
    unsigned m_width, m_height;
    int m_format;
    Sink m_sink;
    unsigned m_rows = 0;           // rows of level 0 taken
    std::vector<uint8_t> m_second; // level 1, RGBA8
    std::vector<uint8_t> m_blocks; // compressed bytes on their way to the sink
};

} // namespace kvo
