#pragma once
// A single-channel image of floats (depths or heights), row 0 at the top.

#include <cstddef>
#include <vector>

namespace kvo {

struct FloatImage
{
    int width = 0;
    int height = 0;
    std::vector<float> values; // width * height, row by row

    FloatImage() = default;
    FloatImage(int w, int h, float fill) : width(w), height(h), values(size_t(w) * size_t(h), fill) {}

    bool isNull() const { return values.empty(); }
    float at(int x, int y) const { return values[size_t(y) * size_t(width) + size_t(x)]; }
    float& at(int x, int y) { return values[size_t(y) * size_t(width) + size_t(x)]; }
};

} // namespace kvo
