/*
 * Holds a level chain in one block and finds a level by the size of those before it.
 */
#include "YMR_Core/MemoryImage.h"

namespace kvo {

// m_levels must stay declared before m_bytes, whose size is computed from it.
MemoryImage::MemoryImage(unsigned width, unsigned height, int format, unsigned levels)
    : m_width(width), m_height(height), m_format(format), m_levels(levels ? levels : 1),
      m_bytes(ChainSize(format, width, height, m_levels))
{
}

size_t MemoryImage::levelOffset(unsigned level) const
{
    return ChainSize(m_format, m_width, m_height, level);
}

} // namespace kvo
