#pragma once
// DXT1 and DXT5 block compression of 32-bit colour pixels (bytes red, green, blue, alpha).
// Blocks at the right and bottom edges are compressed from the pixels that exist.

#include <cstddef>
#include <cstdint>

namespace kvo {

class DxtCodec
{
public:
    // Compresses width x height pixels (rows of pitch bytes) into blocks, which must hold
    // IImage::LevelSize(format, width, height) bytes. format is IImage::DXT1 or DXT5; false for
    // another format.
    static bool Compress(const uint8_t* rgba, unsigned width, unsigned height, size_t pitch, uint8_t* blocks,
                         int format);
    // Decodes blocks back into width x height pixels (rows of width * 4 bytes).
    static bool Decompress(const uint8_t* blocks, unsigned width, unsigned height, int format, uint8_t* rgba);
};

} // namespace kvo
