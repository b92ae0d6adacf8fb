#pragma once
// Images of the host: a width and height, one pixel format, and a chain of levels (level 0,
// then each MIP level) stored one after the other in one block of bytes. Level l measures
// max(1, width >> l) by max(1, height >> l). Block-compressed levels hold 4 x 4 blocks, the
// edge blocks rounded up.
//
// Float images mark a cell without a value with NoDataValue, the lowest float.
//
// An image is not synchronised: one thread writes it at a time.

#include <cstddef>
#include <cstdint>
#include <memory>

namespace kvo {

class IImage
{
public:
    enum Format
    {
        RGBA8 = 0,   // 32-bit colour, bytes red, green, blue, alpha
        BGRA8 = 1,   // 32-bit colour, bytes blue, green, red, alpha
        DXT1 = 2,    // 8 bytes per 4 x 4 block
        DXT5 = 3,    // 16 bytes per 4 x 4 block
        Float16 = 4, // one half float per pixel
        Float32 = 5, // one float per pixel
    };

    static constexpr float NoDataValue = -3.4028234663852886e+38f;

    virtual ~IImage() = default;
    virtual unsigned width() const = 0;
    virtual unsigned height() const = 0;
    virtual int format() const = 0;
    // 1 for an image without MIP maps.
    virtual unsigned levelCount() const = 0;
    virtual uint8_t* data() = 0;
    virtual const uint8_t* data() const = 0;
    // Bytes of all levels.
    virtual size_t dataSize() const = 0;

    // Rows of level 0 of an uncompressed image, contiguous: 32-bit colour pixels and floats.
    uint32_t* row(unsigned y) { return reinterpret_cast<uint32_t*>(rowBytes(y)); }
    const uint32_t* row(unsigned y) const { return reinterpret_cast<const uint32_t*>(rowBytes(y)); }
    float* floatRow(unsigned y) { return reinterpret_cast<float*>(rowBytes(y)); }
    const float* floatRow(unsigned y) const { return reinterpret_cast<const float*>(rowBytes(y)); }
    uint8_t* rowBytes(unsigned y) { return data() + y * RowPitch(format(), width()); }
    const uint8_t* rowBytes(unsigned y) const { return data() + y * RowPitch(format(), width()); }

    // Bits per pixel of a format: 32, 32, 4, 8, 16, 32; 0 for an unknown format.
    static unsigned BitsPerPixel(int format);
    static bool IsBlockCompressed(int format) { return format == DXT1 || format == DXT5; }
    // Bytes of one row of pixels (block formats: of one row of blocks).
    static size_t RowPitch(int format, unsigned width);
    // Bytes of one level of width x height pixels.
    static size_t LevelSize(int format, unsigned width, unsigned height);
    // Bytes of levels 0 to levels - 1.
    static size_t ChainSize(int format, unsigned width, unsigned height, unsigned levels);
    // Number of levels of a full chain down to 1 x 1: floor(log2(max(width, height))) + 1.
    static unsigned FullChainLevels(unsigned width, unsigned height);
    static unsigned LevelWidth(unsigned width, unsigned level)
    {
        return level >= 32 ? 1 : max1(width >> level);
    }

private:
    static unsigned max1(unsigned v) { return v ? v : 1; }
};

using IImagePtr = std::shared_ptr<IImage>;

} // namespace kvo
