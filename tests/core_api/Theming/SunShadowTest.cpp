/*
 * Drives SunShadow through its setters and through camera moves, and checks what it reports to a
 * listener and writes to the options of the view. The setters validate, store and then notify;
 * while the sun is active, its place follows the camera, and altitude, azimuth and sunrise depend
 * on that place, the date and the time. The last two tests need no listener and cover the calendar
 * arithmetic and the equinoxes and solstices.
 */
#include "core_api/Theming/SunShadow.h"

#include "YMR_Core/GlobeMath.h"
#include "YMR_Visualization/RGXGraphicsContext.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

using ::testing::_;
using ::testing::StrictMock;

namespace {

using LonLat = ymr::Vec<2, double>;

// The alias LonLat is needed in these declarations: the comma in Vec<2, double> would split the
// macro's argument list.
class Listener : public kvo::ISunShadowSettingsCallback
{
public:
    MOCK_METHOD(void, onActiveChanged, (bool), (override));
    MOCK_METHOD(void, onDateChanged, (uint32_t, uint32_t, uint32_t), (override));
    MOCK_METHOD(void, onTimeChanged, (uint32_t, uint32_t), (override));
    MOCK_METHOD(void, onTimeZoneUserOffsetChanged, (int16_t), (override));
    MOCK_METHOD(void, onPositionChanged, (const LonLat&), (override));
    MOCK_METHOD(void, onAmbientLightChanged, (float), (override));
    MOCK_METHOD(void, onDiffuseLightChanged, (float), (override));
};

// Opens the Julian-day conversion.
class Calendar : public kvo::SunShadow
{
public:
    using SunShadow::julian2tm;
};

// The strict mock turns a callback without an expectation into a failure, so tests prove silence
// simply by expecting nothing.
struct SunFixture : ::testing::Test
{
    kvo::RGXGraphicsContext view;
    kvo::SunShadow sun{&view};
    StrictMock<Listener> listener;
    void SetUp() override { sun.setCallback(&listener); }
};

} // namespace

TEST_F(SunFixture, TimeIsRefusedOutOfRange)
{
    // Hours run to 23 and minutes to 59. Both refused calls must also leave the listener alone.
    EXPECT_FALSE(sun.setTime(24, 0));
    EXPECT_FALSE(sun.setTime(10, 60));
    EXPECT_CALL(listener, onTimeChanged(23u, 59u));
    EXPECT_TRUE(sun.setTime(23, 59));
}

TEST_F(SunFixture, UserOffsetKeepsTheTimeTheUserSees)
{
    // Each expectation allows one call, so a second time report when the offset goes from 1 to 2
    // would fail the test.
    EXPECT_CALL(listener, onTimeZoneUserOffsetChanged(1));
    EXPECT_CALL(listener, onTimeZoneUserOffsetChanged(2));
    EXPECT_CALL(listener, onTimeChanged(14u, 30u));
    EXPECT_CALL(listener, onDateChanged(2021u, 7u, 1u));
    sun.setDate(2021, 7, 1);
    sun.setTimeZoneUserOffset(1);
    sun.setTime(14, 30);
    tm t{};
    sun.dateTime(t);
    EXPECT_EQ(t.tm_hour, 14);
    EXPECT_EQ(t.tm_min, 30);
    // The setter counts months from 1, tm from 0. Day 181 is also zero-based: 31 + 28 + 31 + 30 +
    // 31 + 30 days precede 1 July.
    EXPECT_EQ(t.tm_mon, 6);
    EXPECT_EQ(t.tm_mday, 1);
    EXPECT_EQ(t.tm_year, 121);
    EXPECT_EQ(t.tm_yday, 181);
    sun.setTimeZoneUserOffset(2);
    sun.dateTime(t);
    EXPECT_EQ(t.tm_hour, 14);
    EXPECT_EQ(t.tm_min, 30);
}

TEST_F(SunFixture, LightLevels)
{
    EXPECT_CALL(listener, onAmbientLightChanged(0.5f)).Times(1);
    EXPECT_TRUE(sun.setAmbientLight(0.5f));
    // Repeating a value succeeds without a second callback.
    EXPECT_TRUE(sun.setAmbientLight(0.5f));
    EXPECT_FALSE(sun.setAmbientLight(1.2f));
    // NaN compares false with both limits, so the range check has to be written to refuse it.
    EXPECT_FALSE(sun.setDiffuseLight(std::nanf("")));
    EXPECT_FALSE(sun.setDiffuseLight(-0.1f));
    EXPECT_FLOAT_EQ(view.getVisOptions().ambientLight, 0.5f);
}

TEST_F(SunFixture, FollowsTheCameraAndPlacesTheSun)
{
    // The sun off: a view change only copies the light levels.
    kvo::RGXVisOptions options = view.getVisOptions();
    options.ambientLight = 0.25f;
    view.setVisOptions(options);
    view.camera().addModificationCallback(&sun);
    view.camera().setEyePosition(1, 2, 3);
    EXPECT_FLOAT_EQ(sun.ambientLight(), 0.25f);

    // Place the camera over Golden, Colorado, on the 17 October 2003, 12:30 local standard time.
    EXPECT_CALL(listener, onDateChanged(_, _, _));
    EXPECT_CALL(listener, onTimeChanged(_, _));
    sun.setDate(2003, 10, 17);
    sun.setTime(12, 30);
    // Longitude and latitude in degrees, then height; the conversion overwrites the array with
    // geocentric coordinates.
    double eye[3] = {-105.1786, 39.742476, 1830.14};
    kvo::GlobeMath::LL2Geocentric(eye);
    view.camera().setEyePosition(eye[0], eye[1], eye[2]);
    // Set after the move above, so a position report while the sun is still off would fail.
    // Activation picks up the camera's place.
    EXPECT_CALL(listener, onPositionChanged(_));
    EXPECT_CALL(listener, onActiveChanged(true));
    sun.setActive(true);
    EXPECT_NEAR(sun.position()[0], -105.1786, 1e-6);
    EXPECT_NEAR(sun.position()[1], 39.742476, 1e-6);
    // The longitude gives the zone: -105.18 / 15 is about -7.
    EXPECT_DOUBLE_EQ(sun.timeZoneOffset(), -7.0);
    EXPECT_NEAR(sun.altitude(), 90 - 50.11, 0.1);
    EXPECT_NEAR(sun.azimuth(), 194.2, 0.2);
    EXPECT_TRUE(view.getVisOptions().sunOn);
    EXPECT_FLOAT_EQ(view.getVisOptions().sunAltitude, sun.altitude());
    EXPECT_NEAR(sun.sunrise(), 6.21, 0.02);

    // A move of exactly 13900 keeps the place; a longer one takes the new one.
    view.camera().setEyePosition(eye[0] + 13900, eye[1], eye[2]);
    ::testing::Mock::VerifyAndClearExpectations(&listener);
    EXPECT_CALL(listener, onPositionChanged(_));
    view.camera().setEyePosition(eye[0] + 13900 + 13901, eye[1], eye[2]);
    // The fixture destroys sun before view, so the camera must not keep the pointer.
    view.camera().removeModificationCallback(&sun);
}

TEST(SunShadow, JulianDays)
{
    // Julian days start at noon: .0 is 12:00 and .5 is midnight. Months are zero-based as in tm.
    // The last case lies just before midnight on 31 December 1999, and its rounding carries
    // through to the year.
    struct Case
    {
        double jd;
        int year, month, day, hour, minute;
    } cases[] = {
        {2451545.0, 2000, 0, 1, 12, 0},      // J2000.0
        {2299160.5, 1582, 9, 15, 0, 0},      // first day of the Gregorian calendar
        {2299159.5, 1582, 9, 4, 0, 0},       // the day before it, Julian calendar
        {2451623.80984, 2000, 2, 20, 7, 26}, // March equinox 2000
        {2451544.4999999, 2000, 0, 1, 0, 0}, // a minute rounded to 60 becomes the next hour
    };
    Calendar calendar;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.jd);
        tm t{};
        calendar.julian2tm(c.jd, t);
        EXPECT_EQ(t.tm_year + 1900, c.year);
        EXPECT_EQ(t.tm_mon, c.month);
        EXPECT_EQ(t.tm_mday, c.day);
        EXPECT_EQ(t.tm_hour, c.hour);
        EXPECT_EQ(t.tm_min, c.minute);
    }
}

// The event is universal time whatever the local zone and its daylight saving say.
TEST(SunShadow, AstronomicalEventsInUniversalTime)
{
    const char* old = std::getenv("TZ");
    // Copied because setenv may invalidate the pointer from getenv.
    const std::string saved = old ? old : "";
    setenv("TZ", "America/New_York", 1);
    tzset();
    kvo::RGXGraphicsContext view;
    kvo::SunShadow sun(&view);
    sun.setDate(2000, 1, 1);
    struct Case
    {
        kvo::SunShadow::AstronomicalEvent event;
        int month, day, hour, minute;
    } cases[] = {
        {kvo::SunShadow::MarchEquinox, 2, 20, 7, 26},
        {kvo::SunShadow::JuneSolstice, 5, 21, 1, 37},
        {kvo::SunShadow::SeptemberEquinox, 8, 22, 17, 13},
        {kvo::SunShadow::DecemberSolstice, 11, 21, 13, 26},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.event);
        tm t{};
        sun.astronomicalEvent(c.event, t);
        EXPECT_EQ(t.tm_year, 100);
        EXPECT_EQ(t.tm_mon, c.month);
        EXPECT_EQ(t.tm_mday, c.day);
        EXPECT_EQ(t.tm_hour, c.hour);
        EXPECT_EQ(t.tm_min, c.minute);
        EXPECT_EQ(t.tm_isdst, 0);
    }
    tm untouched{};
    untouched.tm_mday = 9;
    sun.astronomicalEvent(static_cast<kvo::SunShadow::AstronomicalEvent>(7), untouched);
    EXPECT_EQ(untouched.tm_mday, 9);
    // A variable that was not set is removed again, since an empty TZ differs from none; tzset()
    // makes the C library reread it.
    if (old) {
        setenv("TZ", saved.c_str(), 1);
    } else {
        unsetenv("TZ");
    }
    tzset();
}
