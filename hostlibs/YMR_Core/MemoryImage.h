#pragma once
// An image that owns its bytes in memory, zero at the start.

#include "YMR_Core/Image.h"

#include <vector>

namespace kvo {

class MemoryImage : public IImage
{
public:
    // Throws std::bad_alloc when the bytes cannot be had.
    MemoryImage(unsigned width, unsigned height, int format, unsigned levels = 1);

    unsigned width() const override { return m_width; }
    unsigned height() const override { return m_height; }
    int format() const override { return m_format; }
    unsigned levelCount() const override { return m_levels; }
    uint8_t* data() override { return m_bytes.data(); }
    const uint8_t* data() const override { return m_bytes.data(); }
    size_t dataSize() const override { return m_bytes.size(); }

    // Offset of a level's first byte in data().
    size_t levelOffset(unsigned level) const;

private:
    unsigned m_width, m_height;
    int m_format;
    unsigned m_levels;
    std::vector<uint8_t> m_bytes;
};

} // namespace kvo
