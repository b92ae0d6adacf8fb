/*
 * Works out the sizes of a texture's levels and keeps all of them in one buffer, from which MIP
 * levels are made and PVRTC data encoded. The size functions build on one another, from a level's
 * sides to the bytes of a face, a level and the whole texture, and a face is found by adding up
 * what lies before it. Header and data must therefore change together. A level is made from the
 * one above, so the chain is built from the top down, and encoding comes last because making
 * levels needs RGBA8888.
 */
#include "PVRTexLib/PvrTexture.h"

#include "PVRTexLib/PvrtcEncoder.h"

#include <algorithm>
#include <cstring>

namespace kvo::pvr {

namespace {
bool powerOfTwo(unsigned v)
{
    // Subtracting 1 flips the lowest set bit and those below it, so only a single set bit leaves
    // nothing: 8 & 7 is 0, but 12 & 11 is 8. Zero would pass that test and is ruled out first.
    return v != 0 && (v & (v - 1)) == 0;
}

unsigned fullChain(unsigned w, unsigned h)
{
    unsigned levels = 1;
    // The longer side decides: 8 x 2 counts 8, 4, 2, 1 and gives 4 levels, the short side staying
    // at 1 meanwhile.
    for (unsigned side = std::max(w, h); side > 1; side >>= 1) {
        ++levels;
    }
    return levels;
}

// One level from the one above: the mean of each 2 x 2 square; an odd edge repeats its last pixel.
// Rows [first, last) of dst.
void halve(const uint8_t* src, unsigned sw, unsigned sh, uint8_t* dst, unsigned dw, unsigned first,
           unsigned last)
{
    for (unsigned y = first; y < last; ++y) {
        // The limit matters for a side of 1, where 2 * y + 1 would be row 1: both indices become 0
        // and the sole row counts twice.
        const unsigned y0 = std::min(2 * y, sh - 1), y1 = std::min(2 * y + 1, sh - 1);
        for (unsigned x = 0; x < dw; ++x) {
            const unsigned x0 = std::min(2 * x, sw - 1), x1 = std::min(2 * x + 1, sw - 1);
            for (unsigned c = 0; c < 4; ++c) {
                const unsigned sum =
                    src[(size_t(y0) * sw + x0) * 4 + c] + src[(size_t(y0) * sw + x1) * 4 + c] +
                    src[(size_t(y1) * sw + x0) * 4 + c] + src[(size_t(y1) * sw + x1) * 4 + c];
                // Adding 2 rounds to nearest, so a sum of 2 gives 1; the largest sum, 1020, gives
                // 255 and still fits the byte.
                dst[(size_t(y) * dw + x) * 4 + c] = uint8_t((sum + 2) / 4);
            }
        }
    }
}

int passesOf(Quality quality)
{
    switch (quality) {
    case Fastest:
        return 1;
    case Fast:
        return 2;
    case Normal:
        return 3;
    case High:
        return 4;
    default:
        return 6;
    }
}
} // namespace

unsigned TextureHeader::bitsPerPixel() const
{
    if (isPvrtc()) {
        return 4;
    }
    return pixelFormat == RGBA8888 ? 32 : 0;
}

unsigned TextureHeader::fullMipLevels() const
{
    return fullChain(width, height);
}

unsigned TextureHeader::levelWidth(unsigned level) const
{
    // Shifting a 32-bit value by 32 or more is undefined, hence the early 1; the maximum keeps a
    // short side from vanishing, as in 2 >> 2.
    return level >= 32 ? 1 : std::max(1u, width >> level);
}

unsigned TextureHeader::levelHeight(unsigned level) const
{
    return level >= 32 ? 1 : std::max(1u, height >> level);
}

size_t TextureHeader::surfaceSize(unsigned level) const
{
    const unsigned w = levelWidth(level), h = levelHeight(level);
    if (isPvrtc()) {
        // Bits per pixel would be too few for small levels: 4 x 4 pixels would give 8 bytes, but
        // the smallest level takes 32.
        return PvrtcEncoder::DataSize(w, h) * depth;
    }
    return size_t(w) * h * depth * bitsPerPixel() / 8;
}

size_t TextureHeader::levelSize(unsigned level) const
{
    return surfaceSize(level) * surfaces * faces;
}

size_t TextureHeader::dataSize() const
{
    size_t size = 0;
    for (unsigned l = 0; l < mipLevels; ++l) {
        size += levelSize(l);
    }
    return size;
}

Texture::Texture(const TextureHeader& header, const void* pixels)
    : m_header(header), m_data(header.dataSize())
{
    if (pixels) {
        // The top level holds the faces of surface 0 one after the other.
        std::memcpy(m_data.data(), pixels, m_header.surfaceSize(0) * m_header.faces);
    }
}

size_t Texture::offset(unsigned level, unsigned face) const
{
    // Whole levels come first, then faces: in a 4 x 4 RGBA8888 cube map, face 2 of level 1 starts
    // at 384 + 2 * 16 = 416.
    size_t at = 0;
    for (unsigned l = 0; l < level; ++l) {
        at += m_header.levelSize(l);
    }
    return at + face * m_header.surfaceSize(level);
}

uint8_t* Texture::surface(unsigned level, unsigned face)
{
    // The pointer holds only until generateMipmaps resizes the data or transcode replaces it.
    return level < m_header.mipLevels && face < m_header.faces ? m_data.data() + offset(level, face)
                                                               : nullptr;
}

const uint8_t* Texture::surface(unsigned level, unsigned face) const
{
    return level < m_header.mipLevels && face < m_header.faces ? m_data.data() + offset(level, face)
                                                               : nullptr;
}

bool Texture::generateMipmaps()
{
    if (m_header.pixelFormat != RGBA8888 || m_header.width == 0 || m_header.height == 0) {
        return false;
    }
    TextureHeader chain = m_header;
    chain.mipLevels = m_header.fullMipLevels();
    // The top level leads the data whatever follows it, so the chain grows in place: a texture
    // made with its full chain is not copied at all.
    m_data.resize(chain.dataSize());
    // Set after the resize, so a failed allocation leaves the old header with the old data, and
    // before the loop, because surface() returns null for levels the header does not count.
    m_header = chain;
    for (unsigned f = 0; f < chain.faces; ++f) {
        for (unsigned l = 1; l < chain.mipLevels; ++l) {
            halve(surface(l - 1, f), chain.levelWidth(l - 1), chain.levelHeight(l - 1), surface(l, f),
                  chain.levelWidth(l), 0, chain.levelHeight(l));
        }
    }
    return true;
}

bool Texture::makeMipRows(unsigned level, unsigned first, unsigned last)
{
    if (m_header.pixelFormat != RGBA8888 || level == 0 || level >= m_header.mipLevels) {
        return false;
    }
    // Row y reads rows 2y and 2y + 1 above, so rows 4 to 7 need rows 8 to 15 finished. An empty
    // range makes nothing and still returns true.
    last = std::min(last, m_header.levelHeight(level));
    for (unsigned f = 0; f < m_header.faces; ++f) {
        halve(surface(level - 1, f), m_header.levelWidth(level - 1), m_header.levelHeight(level - 1),
              surface(level, f), m_header.levelWidth(level), first, last);
    }
    return true;
}

bool Texture::transcode(uint64_t pixelFormat, uint32_t channelType, uint32_t colourSpace, Quality quality)
{
    // Halving a power of two gives powers of two down to 1, so testing the top level covers the
    // whole chain and Encode cannot refuse a level below.
    if (m_header.pixelFormat != RGBA8888 ||
        (pixelFormat != PVRTC_4bpp_RGB && pixelFormat != PVRTC_4bpp_RGBA) || !powerOfTwo(m_header.width) ||
        !powerOfTwo(m_header.height) || m_header.depth != 1) {
        return false;
    }
    TextureHeader target = m_header;
    target.pixelFormat = pixelFormat;
    target.channelType = channelType;
    target.colourSpace = colourSpace;
    // Encoding goes into a second texture because the source is still being read; this one is
    // replaced only once every level is done.
    Texture next(target);
    for (unsigned l = 0; l < target.mipLevels; ++l) {
        for (unsigned f = 0; f < target.faces; ++f) {
            PvrtcEncoder::Encode(surface(l, f), target.levelWidth(l), target.levelHeight(l),
                                 pixelFormat == PVRTC_4bpp_RGBA, passesOf(quality), next.surface(l, f));
        }
    }
    *this = std::move(next);
    return true;
}

} // namespace kvo::pvr
