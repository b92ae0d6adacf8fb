#pragma once
// A place on the earth for the solar position. Angles in radians, east and north positive.

struct SolvexaTerrestrialLocation
{
    double latitude = 0.0;
    double longitude = 0.0;
    // The meridian whose mean solar time is the clock time (the time zone's meridian).
    double referenceLongitude = 0.0;
    // Metres above sea level; kept for callers, the computation does not use it.
    double elevation = 0.0;
};
