#include "SolvexaServices/SolvexaSolarPosition.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace {

constexpr double kDeg = 57.29577951308232;

// Sets year, date, clock time and a place (degrees) with its time-zone meridian.
void place(SolvexaSolarPosition& sp, int year, int month, int day, double clock, double latDeg, double lonDeg,
           double zoneHours)
{
    sp.setYear(year);
    sp.setClockTime(clock);
    SolvexaTerrestrialLocation loc;
    loc.latitude = latDeg / kDeg;
    loc.longitude = lonDeg / kDeg;
    loc.referenceLongitude = zoneHours * 15.0 / kDeg;
    sp.setLocation(&loc);
    sp.setDayOfTheYear(sp.getDayOfTheYear(month - 1, day - 1) + 1);
}

} // namespace

// The published test case of the NREL solar position algorithm (Reda and Andreas, 2004):
// 17 October 2003, 12:30:30 at UTC-7, 39.742476 N, 105.1786 W: zenith 50.11162 degrees, azimuth
// 194.34024 degrees, sunrise 06:12:43, sunset 17:20:19 local time. The method here is the
// lighter NOAA series, good to about 0.01 degree and under a minute for events.
//
// The reference computes rise and set within the universal-time day of its date: its sunset
// 17:20:19 local is 00:20 UT on 17 October, the evening of 16 October at this place. Our
// events are those of the local date, so that sunset is the one of 16 October; the sunset of
// 17 October comes about 88 s earlier, as the days shorten in autumn.
TEST(SolvexaSolarPosition, MatchesReferenceTestCase)
{
    SolvexaSolarPosition sp;
    place(sp, 2003, 10, 17, 12.5 + 30.0 / 3600.0, 39.742476, -105.1786, -7);
    EXPECT_NEAR(90.0 - sp.altitude() * kDeg, 50.11162, 0.02);
    EXPECT_NEAR(sp.azimuth() * kDeg, 194.34024, 0.02);
    const double thirtySeconds = 30.0 / 3600;
    EXPECT_NEAR(sp.sunrise(), 6 + 12 / 60.0 + 43 / 3600.0, thirtySeconds);
    const double sunset17 = sp.sunset();

    place(sp, 2003, 10, 16, 12.0, 39.742476, -105.1786, -7);
    EXPECT_NEAR(sp.sunset(), 17 + 20 / 60.0 + 19 / 3600.0, thirtySeconds);
    EXPECT_NEAR((sp.sunset() - sunset17) * 3600, 88, 5);
}

// At sunrise and at sunset the sun stands at the same apparent altitude: its centre 0.833
// degree below the horizon, less the refraction there.
TEST(SolvexaSolarPosition, SunriseAndSunsetAreAtTheSameAltitude)
{
    SolvexaSolarPosition sp;
    place(sp, 2003, 10, 17, 12.0, 39.742476, -105.1786, -7);
    const double sunrise = sp.sunrise(), sunset = sp.sunset();
    sp.setClockTime(sunrise);
    sp.setDayOfTheYear(sp.dayOfTheYear());
    const double altitudeAtSunrise = sp.altitude();
    sp.setClockTime(sunset);
    sp.setDayOfTheYear(sp.dayOfTheYear());
    EXPECT_NEAR(sp.altitude() * kDeg, altitudeAtSunrise * kDeg, 0.005);
    EXPECT_NEAR(altitudeAtSunrise * kDeg, -0.44, 0.05);
}

TEST(SolvexaSolarPosition, ReferenceLongitudeIsTheNearestZoneMeridian)
{
    SolvexaSolarPosition sp;
    EXPECT_NEAR(sp.determineReferenceLongitudeInRadians(0.7, -105.1786 / kDeg) * kDeg, -105.0, 1e-9);
    EXPECT_NEAR(sp.determineReferenceLongitudeInRadians(0.7, 8.6 / kDeg) * kDeg, 15.0, 1e-9);
    EXPECT_NEAR(sp.determineReferenceLongitudeInRadians(0.7, 7.4 / kDeg) * kDeg, 0.0, 1e-9);
}

TEST(SolvexaSolarPosition, CalendarInLeapAndCommonYears)
{
    SolvexaSolarPosition sp;
    sp.setYear(2024);
    EXPECT_EQ(sp.getDayOfTheYear(0, 0), 0);
    EXPECT_EQ(sp.getDayOfTheYear(2, 0), 60); // 1 March after 29 February
    EXPECT_EQ(sp.getDayOfTheYear(11, 30), 365);
    SolvexaSolarDayAndTime d;
    sp.calculateMonthAndDay(60, d);
    EXPECT_EQ(d.month, 1);
    EXPECT_EQ(d.dayOfMonth, 29);
    sp.setYear(2023);
    EXPECT_EQ(sp.getDayOfTheYear(2, 0), 59);
    sp.calculateMonthAndDay(365, d);
    EXPECT_EQ(d.month, 11);
    EXPECT_EQ(d.dayOfMonth, 31);
    EXPECT_DOUBLE_EQ(SolvexaSolarPosition::julianDayOfYearStart(2000), 2451544.5);
}

TEST(SolvexaSolarPosition, EquinoxesAndSolstices)
{
    struct Case
    {
        const char* name;
        int month, day;
        double lat;
        double noonAltitude; // degrees, at local solar noon on the zone meridian
        double dayLength;    // hours
    } cases[] = {
        {"equator, March equinox", 3, 20, 0.0, 90.0, 12.12},
        {"tropic of Cancer, June solstice", 6, 21, 23.44, 90.0, 13.58},
        {"52 N, June solstice", 6, 21, 52.0, 61.44, 16.73},
        {"52 N, December solstice", 12, 21, 52.0, 14.56, 7.74},
        {"equator, September equinox", 9, 23, 0.0, 90.0, 12.12},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SolvexaSolarPosition sp;
        // On the zone meridian, solar noon is 12:00 less the equation of time (a few minutes);
        // the altitude there varies by well under 0.3 degree.
        place(sp, 2023, c.month, c.day, 12.0, c.lat, 0.0, 0);
        const double noon = (sp.sunrise() + sp.sunset()) / 2;
        sp.setClockTime(noon);
        sp.setDayOfTheYear(sp.dayOfTheYear());
        EXPECT_NEAR(sp.altitude() * kDeg, c.noonAltitude, 0.35);
        EXPECT_NEAR(sp.sunset() - sp.sunrise(), c.dayLength, 0.1);
    }
}

TEST(SolvexaSolarPosition, PolarNightAndMidnightSunHaveNoEvents)
{
    SolvexaSolarPosition sp;
    place(sp, 2023, 12, 21, 12.0, 80.0, 0.0, 0);
    EXPECT_TRUE(std::isnan(sp.sunrise()));
    EXPECT_TRUE(std::isnan(sp.sunset()));
    EXPECT_LT(sp.altitude(), 0.0);
    place(sp, 2023, 6, 21, 0.0, 80.0, 0.0, 0);
    EXPECT_TRUE(std::isnan(sp.sunrise()));
    EXPECT_GT(sp.altitude(), 0.0); // the sun at midnight
    const double az = sp.azimuth() * kDeg;
    EXPECT_LT(std::min(az, 360.0 - az), 2.0); // due north
}
