#pragma once
// PVRTC 4 bits per pixel: per 4 x 4 block two colours A and B (5 bits a channel when opaque, alpha
// with 3 bits and fewer colour bits otherwise) that the decoder upscales bilinearly to two full
// images, and a 2-bit weight per pixel (0, 3/8, 5/8, 1) that blends them. Blocks are 64-bit
// little-endian words in Morton order (y in the lower bit of each pair), wrapping at the edges.
//
// The encoder follows the low-frequency signal modulation method: the spread of the pixels around
// each block along their principal axis gives first A and B, and each pass
// chooses every pixel's weight against the quantised A and B images, then fits A and B to those
// weights by least squares. The last pass quantises and chooses the weights once more.

#include <cstddef>
#include <cstdint>

namespace kvo::pvr {

class PvrtcEncoder
{
public:
    // Bytes of width x height pixels: PVRTC stores at least 8 x 8 pixels of blocks.
    static size_t DataSize(unsigned width, unsigned height);

    // Index of block (x, y) in an image of blocksX x blocksY blocks (powers of two).
    static uint32_t MortonIndex(uint32_t x, uint32_t y, uint32_t blocksX, uint32_t blocksY);

    // Encodes width x height RGBA pixels (rows contiguous) into DataSize(width, height) bytes at
    // out. width and height must be powers of two; a side below 8 is repeated up to 8, which the
    // decoder reads back from the top-left corner. With alpha false, the alpha channel is ignored
    // and every colour is stored opaque. passes (at least 1) is the number of refinement passes.
    // False, nothing written, for a side that is not a power of two.
    static bool Encode(const uint8_t* rgba, unsigned width, unsigned height, bool alpha, int passes,
                       uint8_t* out);
};

} // namespace kvo::pvr
