#pragma once
// Images of the host: pixels of 32 bits in rows, and the function that makes them.

#include <cstdint>
#include <memory>
#include <vector>

namespace kvo {

class IImage
{
public:
    virtual ~IImage() = default;
    virtual unsigned width() const = 0;
    virtual unsigned height() const = 0;
    // Address of the first pixel of a row (row below height()); rows are contiguous.
    virtual uint32_t* row(unsigned y) = 0;
    virtual const uint32_t* row(unsigned y) const = 0;
};

using IImagePtr = std::shared_ptr<IImage>;

class ImageUtil
{
public:
    // A new image of width x height pixels, all zero. Only format 0 (32-bit pixels, bytes in
    // memory order red, green, blue, alpha) and a count of 1 are known; others give null.
    static IImagePtr CreateImage(unsigned width, unsigned height, int format, int count)
    {
        if (format != 0 || count != 1) {
            return nullptr;
        }
        return std::make_shared<MemoryImage>(width, height);
    }

private:
    class MemoryImage : public IImage
    {
    public:
        MemoryImage(unsigned w, unsigned h) : m_w(w), m_h(h), m_pixels(size_t(w) * h) {}
        unsigned width() const override { return m_w; }
        unsigned height() const override { return m_h; }
        uint32_t* row(unsigned y) override { return m_pixels.data() + size_t(y) * m_w; }
        const uint32_t* row(unsigned y) const override { return m_pixels.data() + size_t(y) * m_w; }

    private:
        unsigned m_w, m_h;
        std::vector<uint32_t> m_pixels;
    };
};

} // namespace kvo
