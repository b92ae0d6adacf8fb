#include "YMR_Core/Color.h"

#include "YMR_Core/Dom.h"

#include <cmath>

namespace kvo {

namespace {

// The low eight bits of the number truncated toward zero, as a cast of the integer would give.
uint8_t lowByte(double v, uint8_t present)
{
    if (!std::isfinite(v)) {
        return present;
    }
    double m = std::fmod(std::trunc(v), 256.0);
    if (m < 0) {
        m += 256.0;
    }
    return static_cast<uint8_t>(m);
}

} // namespace

void colorToDom(Dom& value, const ymr::Color& color)
{
    value = Dom(Dom::Array);
    value.append(Dom(color.r));
    value.append(Dom(color.g));
    value.append(Dom(color.b));
    value.append(Dom(color.a));
}

bool colorFromDom(ymr::Color& color, const Dom& value)
{
    if (!value.isArray() || value.size() != 4) {
        return false;
    }
    uint8_t* channels[] = {&color.r, &color.g, &color.b, &color.a};
    for (int i = 0; i < 4; ++i) {
        *channels[i] = lowByte(value[i].asDouble(*channels[i]), *channels[i]);
    }
    return true;
}

} // namespace kvo
