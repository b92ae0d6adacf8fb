#pragma once
// Decoding of PVRTC 4 bits per pixel (see PvrtcEncoder.h for the layout), with the integer
// arithmetic of the published format description: both modulation modes, punch-through alpha.

#include <cstddef>
#include <cstdint>

namespace kvo::pvr {

class PvrtcDecoder
{
public:
    // Decodes PvrtcEncoder::DataSize(width, height) bytes into width x height RGBA pixels (rows
    // contiguous). False for a side that is not a power of two.
    static bool Decode(const uint8_t* blocks, unsigned width, unsigned height, uint8_t* rgba);
};

} // namespace kvo::pvr
