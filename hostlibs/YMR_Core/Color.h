#pragma once
// A colour of 8-bit channels, and its document form: a JSON array of four integers red,
// green, blue, alpha.

#include <cstdint>

namespace ymr {

struct Color
{
    uint8_t r = 0;
    uint8_t g = 0;
    uint8_t b = 0;
    uint8_t a = 0;

    bool operator==(const Color& o) const { return r == o.r && g == o.g && b == o.b && a == o.a; }
    bool operator!=(const Color& o) const { return !(*this == o); }
};

} // namespace ymr

namespace kvo {

class Dom;

// Makes value an array of the four channels red, green, blue, alpha (integers).
void colorToDom(Dom& value, const ymr::Color& color);
// Reads such an array: false, colour unchanged, unless value is an array of exactly four
// elements. Each element is read as a number (a non-number keeps that channel), truncated
// toward zero, and its low eight bits are the channel: [10, 20.9, 300, -1] is 10, 20, 44, 255.
bool colorFromDom(ymr::Color& color, const Dom& value);

} // namespace kvo
