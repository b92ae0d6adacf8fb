/*
 * Turns a year, a day of the year, a clock time and a location into the sun's azimuth and altitude
 * and the times of sunrise and sunset. The work is done in compute, which reads the stored inputs
 * and overwrites the four stored results. It asks sunTerms for the declination and the equation of
 * time at a Julian day and turns them into angles for the place. Set the year and clock time first
 * and the day or location last, because only the latter two recompute. The calendar helpers share
 * one table of month starts and follow the stored year.
 */
#include "SolvexaServices/SolvexaSolarPosition.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kRad = kPi / 180.0;
// Days before each month, for a common year and then a leap year; the 13th entry is the length of
// the year and bounds the day numbers.
constexpr int kMonthStart[2][13] = {{0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334, 365},
                                    {0, 31, 60, 91, 121, 152, 182, 213, 244, 274, 305, 335, 366}};

struct SunTerms
{
    double declination;    // radians
    double equationOfTime; // minutes
};

// Declination and equation of time at a Julian day (universal time), NOAA's series.
SunTerms sunTerms(double julianDay)
{
    const double t = (julianDay - 2451545.0) / 36525.0;
    const double l0 = std::fmod(280.46646 + t * (36000.76983 + t * 0.0003032), 360.0) * kRad;
    const double m = (357.52911 + t * (35999.05029 - 0.0001537 * t)) * kRad;
    const double e = 0.016708634 - t * (0.000042037 + 0.0000001267 * t);
    const double c = std::sin(m) * (1.914602 - t * (0.004817 + 0.000014 * t)) +
                     std::sin(2 * m) * (0.019993 - 0.000101 * t) + std::sin(3 * m) * 0.000289;
    const double omega = (125.04 - 1934.136 * t) * kRad;
    // l0 goes back to degrees here because c and the two corrections are in degrees.
    const double lambda = (l0 / kRad + c - 0.00569 - 0.00478 * std::sin(omega)) * kRad;
    const double eps0 = 23.0 + (26.0 + (21.448 - t * (46.815 + t * (0.00059 - t * 0.001813))) / 60.0) / 60.0;
    const double eps = (eps0 + 0.00256 * std::cos(omega)) * kRad;
    const double y = std::pow(std::tan(eps / 2), 2);
    const double eot = y * std::sin(2 * l0) - 2 * e * std::sin(m) +
                       4 * e * y * std::sin(m) * std::cos(2 * l0) - 0.5 * y * y * std::sin(4 * l0) -
                       1.25 * e * e * std::sin(2 * m);
    // eot is an angle in radians; the sky turns one degree in 4 minutes, hence degrees times 4.
    return {std::asin(std::sin(eps) * std::sin(lambda)), 4.0 * eot / kRad};
}

// Refraction of a standard atmosphere in degrees for a true elevation in degrees.
double refraction(double elevation)
{
    if (elevation > 85.0) {
        return 0.0;
    }
    // The ranges have separate fits because 1 / tan grows without bound towards the horizon. At
    // elevation 0 the polynomial gives 1735 arcseconds, about 0.48 degree.
    const double te = std::tan(elevation * kRad);
    double arcsec;
    if (elevation > 5.0) {
        arcsec = 58.1 / te - 0.07 / std::pow(te, 3) + 0.000086 / std::pow(te, 5);
    } else if (elevation > -0.575) {
        arcsec =
            1735.0 + elevation * (-518.2 + elevation * (103.4 + elevation * (-12.79 + elevation * 0.711)));
    } else {
        arcsec = -20.774 / te;
    }
    return arcsec / 3600.0;
}

} // namespace

SolvexaSolarPosition::SolvexaSolarPosition()
{
    compute();
}

bool SolvexaSolarPosition::isLeapYear(int year)
{
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

double SolvexaSolarPosition::julianDayOfYearStart(int year)
{
    // Meeus chapter 7 for 1 January (month 13 of the year before), Gregorian.
    const int y = year - 1;
    const int a = static_cast<int>(std::floor(y / 100.0));
    const int b = 2 - a + static_cast<int>(std::floor(a / 4.0));
    // For 2000, y is 1999, a is 19 and b is -13: 2452653 + 428 + 1 - 13 - 1524.5 = 2451544.5, half
    // a day before the epoch in sunTerms.
    return std::floor(365.25 * (y + 4716)) + std::floor(30.6001 * 14) + 1 + b - 1524.5;
}

void SolvexaSolarPosition::setDayOfTheYear(int day)
{
    m_dayOfYear = day;
    compute();
}

void SolvexaSolarPosition::setLocation(const SolvexaTerrestrialLocation* location)
{
    if (location) {
        m_location = *location;
        compute();
    }
}

int SolvexaSolarPosition::getDayOfTheYear(int monthIndex, int dayIndex) const
{
    monthIndex = std::clamp(monthIndex, 0, 11);
    return kMonthStart[isLeapYear(m_year) ? 1 : 0][monthIndex] + dayIndex;
}

void SolvexaSolarPosition::calculateMonthAndDay(int dayOfYear, SolvexaSolarDayAndTime& out) const
{
    const int* starts = kMonthStart[isLeapYear(m_year) ? 1 : 0];
    // Days outside the year become its first or last day. Day 60 gives 59: in a leap year that is
    // before March (60), so 29 February; in a common year March starts at 59, so 1 March.
    const int zeroBased = std::clamp(dayOfYear - 1, 0, starts[12] - 1);
    int month = 0;
    while (month < 11 && zeroBased >= starts[month + 1]) {
        ++month;
    }
    out.month = month;
    out.dayOfMonth = zeroBased - starts[month] + 1;
}

double SolvexaSolarPosition::determineReferenceLongitudeInRadians(double latitude, double longitude) const
{
    (void)latitude;
    // Longitude 8 degrees gives 8 / 15 = 0.53, rounded to 1, so the 15 degree meridian; 7 degrees
    // gives 0.
    return std::round(longitude / kRad / 15.0) * 15.0 * kRad;
}

void SolvexaSolarPosition::compute()
{
    const double latitude = m_location.latitude;
    const double longitudeDeg = m_location.longitude / kRad;
    const double zoneHours = m_location.referenceLongitude / kRad / 15.0;
    const double dayStart = julianDayOfYearStart(m_year) + (m_dayOfYear - 1);

    // Position at the clock time.
    const double ut = m_clockTime - zoneHours;
    // ut may be below 0 or above 24; the sum then simply falls on the neighbouring universal-time
    // day.
    const SunTerms now = sunTerms(dayStart + ut / 24.0);
    double trueSolarMinutes = ut * 60.0 + now.equationOfTime + 4.0 * longitudeDeg;
    double hourAngle = trueSolarMinutes / 4.0 - 180.0;
    // Folded into -180 to 180 degrees: 0 at true solar noon (720 / 4 - 180), positive in the
    // afternoon.
    hourAngle = std::remainder(hourAngle, 360.0) * kRad;
    // Rounding can push the sum just past 1 or -1, where acos would return NaN.
    const double cosZenith =
        std::clamp(std::sin(latitude) * std::sin(now.declination) +
                       std::cos(latitude) * std::cos(now.declination) * std::cos(hourAngle),
                   -1.0, 1.0);
    const double elevation = 90.0 - std::acos(cosZenith) / kRad;
    m_altitude = (elevation + refraction(elevation)) * kRad;
    // Azimuth from south towards west, turned to clockwise from north.
    double azimuth = std::atan2(std::sin(hourAngle), std::cos(hourAngle) * std::sin(latitude) -
                                                         std::tan(now.declination) * std::cos(latitude)) +
                     kPi;
    // atan2 plus pi can reach 2 pi itself, which fmod folds to 0.
    m_azimuth = std::fmod(azimuth + 2 * kPi, 2 * kPi);

    // Sunrise and sunset: the sun's centre 0.833 degree below the horizon (refraction and
    // radius); the terms are taken again at the event's own time for the last bit of accuracy.
    auto event = [&](double sign) {
        double clock = 12.0;
        for (int pass = 0; pass < 3; ++pass) {
            const SunTerms at = sunTerms(dayStart + (clock - zoneHours) / 24.0);
            const double cosH = std::cos(90.833 * kRad) / (std::cos(latitude) * std::cos(at.declination)) -
                                std::tan(latitude) * std::tan(at.declination);
            // Above 1 the sun stays below the horizon all day, below -1 above it. NaN needs its
            // own test because both comparisons are false for it.
            if (cosH < -1.0 || cosH > 1.0 || std::isnan(cosH)) {
                return std::numeric_limits<double>::quiet_NaN();
            }
            // True solar noon on the clock. At longitude 10 degrees with the 15 degree meridian
            // and no equation of time: 720 - 40 + 60 = 740 minutes, 12:20.
            const double noonMinutes = 720.0 - 4.0 * longitudeDeg + 60.0 * zoneHours - at.equationOfTime;
            clock = (noonMinutes + sign * 4.0 * std::acos(cosH) / kRad) / 60.0;
        }
        return clock;
    };
    m_sunrise = event(-1.0);
    m_sunset = event(1.0);
}
