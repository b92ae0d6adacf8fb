#pragma once
// Colour palettes of the host platform.

#include "YMR_Core/Color.h"
#include "YMR_Core/Enumerate.h"

#include <cmath>

namespace kvo {

class ColorUtil
{
public:
    // How a palette is made: 0 and 1 blend the channels linearly from start to end colour, 2
    // blends hue, saturation and value (the shorter way round the hue circle); 3 is a palette
    // given colour by colour, which CreateProgressionPalette blends linearly like 1.
    enum EColorPaletteType
    {
        PaletteRgb0 = 0,
        PaletteRgb = 1,
        PaletteHsv = 2,
        PaletteExplicit = 3
    };

    // Pushes count colours from start to end (both included; count 1 gives start) into sink,
    // in order, until the sink refuses one.
    static void CreateProgressionPalette(IEnumerate<ymr::Color>& sink, const ymr::Color& start,
                                         const ymr::Color& end, unsigned count, int type)
    {
        for (unsigned i = 0; i < count; ++i) {
            const double t = count > 1 ? double(i) / double(count - 1) : 0.0;
            ymr::Color c = type == PaletteHsv ? blendHsv(start, end, t) : blendRgb(start, end, t);
            if (!sink(c)) {
                return;
            }
        }
    }

private:
    static uint8_t mix(uint8_t a, uint8_t b, double t)
    {
        return static_cast<uint8_t>(std::lround(a + (double(b) - a) * t));
    }
    static ymr::Color blendRgb(const ymr::Color& s, const ymr::Color& e, double t)
    {
        return {mix(s.r, e.r, t), mix(s.g, e.g, t), mix(s.b, e.b, t), mix(s.a, e.a, t)};
    }
    static void toHsv(const ymr::Color& c, double& h, double& s, double& v)
    {
        const double r = c.r / 255.0, g = c.g / 255.0, b = c.b / 255.0;
        const double mx = std::fmax(r, std::fmax(g, b)), mn = std::fmin(r, std::fmin(g, b));
        const double d = mx - mn;
        v = mx;
        s = mx > 0 ? d / mx : 0;
        if (d <= 0) {
            h = 0;
        } else if (mx == r) {
            h = 60 * std::fmod((g - b) / d + 6, 6);
        } else if (mx == g) {
            h = 60 * ((b - r) / d + 2);
        } else {
            h = 60 * ((r - g) / d + 4);
        }
    }
    static ymr::Color blendHsv(const ymr::Color& s0, const ymr::Color& e0, double t)
    {
        double h1, s1, v1, h2, s2, v2;
        toHsv(s0, h1, s1, v1);
        toHsv(e0, h2, s2, v2);
        double dh = h2 - h1;
        if (dh > 180) {
            dh -= 360;
        } else if (dh < -180) {
            dh += 360;
        }
        const double h = std::fmod(h1 + dh * t + 360, 360), s = s1 + (s2 - s1) * t, v = v1 + (v2 - v1) * t;
        const double c = v * s, x = c * (1 - std::fabs(std::fmod(h / 60, 2) - 1)), m = v - c;
        double r = 0, g = 0, b = 0;
        switch (static_cast<int>(h / 60) % 6) {
        case 0:
            r = c, g = x;
            break;
        case 1:
            r = x, g = c;
            break;
        case 2:
            g = c, b = x;
            break;
        case 3:
            g = x, b = c;
            break;
        case 4:
            r = x, b = c;
            break;
        default:
            r = c, b = x;
            break;
        }
        auto byte = [](double u) { return static_cast<uint8_t>(std::lround(u * 255)); };
        return {byte(r + m), byte(g + m), byte(b + m), mix(s0.a, e0.a, t)};
    }
};

} // namespace kvo
