#pragma once
// Conversions between geocentric (earth-centred, metres) and geographic positions on the
// WGS 84 ellipsoid.

#include <cmath>

namespace kvo {

class GlobeMath
{
public:
    // Turns xyz (geocentric, metres) in place into longitude and latitude in degrees and the
    // height above the ellipsoid in metres. Points near the centre of the earth are outside the
    // contract.
    static void Geocentric2LL(double xyz[3])
    {
        constexpr double a = 6378137.0;
        constexpr double f = 1.0 / 298.257223563;
        constexpr double b = a * (1 - f);
        constexpr double e2 = f * (2 - f);
        constexpr double ep2 = e2 / (1 - e2);
        constexpr double deg = 57.29577951308232;
        const double x = xyz[0], y = xyz[1], z = xyz[2];
        const double p = std::hypot(x, y);
        // Bowring's formula, then one refinement: well below a millimetre on the earth.
        double theta = std::atan2(z * a, p * b);
        double lat =
            std::atan2(z + ep2 * b * std::pow(std::sin(theta), 3), p - e2 * a * std::pow(std::cos(theta), 3));
        double n = a / std::sqrt(1 - e2 * std::sin(lat) * std::sin(lat));
        double h = p > 1e-9 ? p / std::cos(lat) - n : std::abs(z) - b;
        lat = std::atan2(z, p * (1 - e2 * n / (n + h)));
        n = a / std::sqrt(1 - e2 * std::sin(lat) * std::sin(lat));
        h = p > 1e-9 ? p / std::cos(lat) - n : std::abs(z) - b;
        xyz[0] = std::atan2(y, x) * deg;
        xyz[1] = lat * deg;
        xyz[2] = h;
    }

    // The reverse: longitude and latitude in degrees and height in metres, in place.
    static void LL2Geocentric(double llh[3])
    {
        constexpr double a = 6378137.0;
        constexpr double f = 1.0 / 298.257223563;
        constexpr double e2 = f * (2 - f);
        constexpr double rad = 0.017453292519943295;
        const double lon = llh[0] * rad, lat = llh[1] * rad, h = llh[2];
        const double n = a / std::sqrt(1 - e2 * std::sin(lat) * std::sin(lat));
        llh[0] = (n + h) * std::cos(lat) * std::cos(lon);
        llh[1] = (n + h) * std::cos(lat) * std::sin(lon);
        llh[2] = (n * (1 - e2) + h) * std::sin(lat);
    }
};

} // namespace kvo
