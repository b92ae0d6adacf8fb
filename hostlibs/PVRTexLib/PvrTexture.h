#pragma once
// A texture as the ".pvr" files hold it: a header (pixel format, colour space, channel type, size,
// faces, MIP levels) and the bytes of every level. Levels are stored MIP level by MIP level, each
// level face by face; level l measures max(1, width >> l) by max(1, height >> l) pixels.
//
// Pixel formats use the numbers of the published file format: 2 and 3 are PVRTC 4 bits per pixel
// without and with alpha; an uncompressed format names its channels in the low four bytes and
// their bits in the high four (RGBA8888). A PVRTC level holds at least 8 x 8 pixels of blocks.
//
// A texture is a value; nothing in it is shared or synchronised.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace kvo::pvr {

enum PixelFormat : uint64_t
{
    PVRTC_4bpp_RGB = 2,
    PVRTC_4bpp_RGBA = 3,
    // Bytes r, g, b, a of 8 bits each.
    RGBA8888 = uint64_t('r') | uint64_t('g') << 8 | uint64_t('b') << 16 | uint64_t('a') << 24 |
               uint64_t(8) << 32 | uint64_t(8) << 40 | uint64_t(8) << 48 | uint64_t(8) << 56,
};

enum ColourSpace : uint32_t
{
    Linear = 0,
    SRGB = 1,
};

enum ChannelType : uint32_t
{
    UnsignedByteNorm = 0,
    UnsignedInteger = 10,
};

// Encoder effort: more refinement passes of the PVRTC endpoints.
enum Quality
{
    Fastest = 0,
    Fast = 1,
    Normal = 2,
    High = 3,
    Best = 4,
};

struct TextureHeader
{
    uint64_t pixelFormat = RGBA8888;
    uint32_t colourSpace = Linear;
    uint32_t channelType = UnsignedByteNorm;
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t depth = 1;
    uint32_t surfaces = 1; // array members
    uint32_t faces = 1;    // 6 for a cube map
    uint32_t mipLevels = 1;
    bool premultiplied = false;

    bool isPvrtc() const { return pixelFormat == PVRTC_4bpp_RGB || pixelFormat == PVRTC_4bpp_RGBA; }
    // Bits per pixel: 4 for PVRTC, 32 for RGBA8888, 0 for a format this kit does not know.
    unsigned bitsPerPixel() const;
    // Levels of the full chain down to 1 x 1.
    unsigned fullMipLevels() const;
    unsigned levelWidth(unsigned level) const;
    unsigned levelHeight(unsigned level) const;
    // Bytes of one face of one surface at a MIP level.
    size_t surfaceSize(unsigned level) const;
    // Bytes of every surface and face at a MIP level.
    size_t levelSize(unsigned level) const;
    // Bytes of the whole texture.
    size_t dataSize() const;
};

class Texture
{
public:
    Texture() = default;
    // A texture of the header; pixels, when given, are copied into the top level (surfaceSize(0)
    // bytes per face, faces in order), the rest is zero. Throws std::bad_alloc.
    explicit Texture(const TextureHeader& header, const void* pixels = nullptr);

    const TextureHeader& header() const { return m_header; }
    const std::vector<uint8_t>& data() const { return m_data; }
    // Start of one face at a MIP level; null when out of range.
    uint8_t* surface(unsigned level, unsigned face = 0);
    const uint8_t* surface(unsigned level, unsigned face = 0) const;

    // Replaces the levels below the top one by the full chain down to 1 x 1, each level the mean of
    // 2 x 2 pixels of the one above (a linear filter); in place when the texture has room for the
    // chain. False, texture unchanged, for a format other than RGBA8888.
    bool generateMipmaps();
    // Rows [first, last) of a level below the top one (faces alike), made from the level above as
    // generateMipmaps makes them, so that parts of a level can be made as their rows above are
    // ready. False, nothing made, for a format other than RGBA8888 or a level the texture has no
    // room for.
    bool makeMipRows(unsigned level, unsigned first, unsigned last);

    // Encodes every level of an RGBA8888 texture into PVRTC 4 bpp (format 2 or 3). False, texture
    // unchanged, for another source or target format, or a size that is not a power of two.
    bool transcode(uint64_t pixelFormat, uint32_t channelType, uint32_t colourSpace, Quality quality);

private:
    size_t offset(unsigned level, unsigned face) const;

    TextureHeader m_header;
    std::vector<uint8_t> m_data;
};

} // namespace kvo::pvr
