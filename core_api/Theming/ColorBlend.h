#pragma once
// The one rule by which theme and highlight colours are laid over a base colour: an opaque
// colour replaces the base; otherwise each channel (alpha too) is over + base x (1 - over
// alpha / 255), in single precision and truncated. The over colour's channels are not weighted
// by its alpha, so a channel can pass 255; it then saturates at 255 (wrapping would turn a
// bright highlight dark).

#include "YMR_Core/Color.h"

#include <algorithm>

namespace kvo {

inline ymr::Color blendColorOver(const ymr::Color& base, const ymr::Color& over)
{
    if (over.a == 255) {
        return over;
    }
    constexpr float k = 1.0f / 255.0f; // 0.003921569 in single precision
    const float t = 1.0f - static_cast<float>(over.a) * k;
    auto channel = [t](uint8_t b, uint8_t o) {
        const float value = 255.0f * (t * (static_cast<float>(b) / 255.0f) + static_cast<float>(o) / 255.0f);
        return static_cast<uint8_t>(std::min(static_cast<int>(value), 255));
    };
    return {channel(base.r, over.r), channel(base.g, over.g), channel(base.b, over.b),
            channel(base.a, over.a)};
}

} // namespace kvo
