#pragma once
// The display settings of a view that the sun and light code reads and writes.

namespace kvo {

struct RGXVisOptions
{
    // Light levels, 0 ... 1.
    float ambientLight = 0.4f;
    float diffuseLight = 0.6f;
    // The sun's position in degrees: altitude above the horizon, azimuth clockwise from north.
    float sunAltitude = 45.0f;
    float sunAzimuth = 180.0f;
    bool sunOn = false;
    // Further settings the sun code copies unchanged.
    bool shadows = true;
    float fogDensity = 0.0f;
};

} // namespace kvo
