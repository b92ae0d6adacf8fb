/*
 * Keeps the sun of a 3D view in step with the camera, date, clock time and light levels. Date,
 * time, offset, place and light levels are handled alike: the solar component or a member changes,
 * update() writes the result into the view options, and then the listener is told, so it already
 * finds the new state. The camera path runs from onViewPointChanged() through updatePosition(),
 * which gives the solar component its place. Without a solar component the angles read 0.
 */
#include "core_api/Theming/SunShadow.h"

#include "YMR_Core/GlobeMath.h"
#include "YMR_Core/Units.h"
#include "YMR_Visualization/RGXGraphicsContext.h"

#include <cmath>
#include <limits>

namespace kvo {

namespace {

constexpr double kDegToRad = 0.017453292519943295;
// Camera moves up to this distance keep the sun's place.
constexpr double kMoveThreshold = 13900.0;

} // namespace

SunShadow::SunShadow() : m_lastCamera{0.0, 0.0, 0.0} {}

SunShadow::SunShadow(RGXGraphicsContext* context)
    : m_lastCamera{std::numeric_limits<double>::infinity(), std::numeric_limits<double>::infinity(),
                   std::numeric_limits<double>::infinity()},
      m_solar(std::make_shared<SolvexaSolarPosition>()),
      m_location(std::make_shared<SolvexaTerrestrialLocation>()), m_context(context)
{
    // m_active is still false, so this call just copies the view's light levels and stops before
    // the camera test. The camera's place is first read after setActive(true).
    onViewPointChanged();
}

SunShadow::~SunShadow() = default;

void SunShadow::onViewPointChanged()
{
    if (!m_context) {
        return;
    }
    const RGXVisOptions& options = m_context->getVisOptions();
    // The levels are taken before the test of m_active, so that a later update() writes back the
    // view's own levels even if they changed while the sun was off.
    m_ambient = options.ambientLight;
    m_diffuse = options.diffuseLight;
    if (!m_active) {
        return;
    }
    double eye[3];
    m_context->camera().getEyePosition(eye);
    const double dx = eye[0] - m_lastCamera[0], dy = eye[1] - m_lastCamera[1], dz = eye[2] - m_lastCamera[2];
    // An infinite last position gives a NaN or infinite distance: the first call always moves.
    const double distance = std::sqrt(dx * dx + dy * dy + dz * dz);
    if (distance <= kMoveThreshold) {
        return;
    }
    // Saved before Geocentric2LL() converts eye in place, because the next distance must again be
    // taken between geocentric positions. Small moves add up: with steps of 5000 units along a
    // line, the third (15000) passes the threshold.
    std::copy(eye, eye + 3, m_lastCamera);
    GlobeMath::Geocentric2LL(eye);
    ymr::Vec<2, double> lonLat;
    lonLat[0] = eye[0];
    lonLat[1] = eye[1];
    updatePosition(lonLat);
}

void SunShadow::updatePosition(const ymr::Vec<2, double>& longitudeLatitude)
{
    m_position = longitudeLatitude;
    if (m_solar && m_location) {
        const double latitude = longitudeLatitude[1] * kDegToRad;
        const double longitude = longitudeLatitude[0] * kDegToRad;
        // The location takes radians, while the argument and m_position are in degrees. All fields
        // are filled in before setLocation() gets the raw pointer; m_location keeps the ownership.
        m_location->latitude = latitude;
        m_location->longitude = longitude;
        m_location->referenceLongitude = m_solar->determineReferenceLongitudeInRadians(latitude, longitude);
        m_solar->setLocation(m_location.get());
    }
    update();
    if (m_callback) {
        m_callback->onPositionChanged(longitudeLatitude);
    }
}

bool SunShadow::setDate(unsigned year, unsigned month, unsigned day)
{
    if (m_solar) {
        m_solar->setYear(static_cast<int>(year));
        m_solar->setDayOfTheYear(m_solar->dayOfTheYear());
        // getDayOfTheYear() is given month and day counted from 0, so 1 January goes in as 0, 0;
        // the + 1 turns the result into a day counted from 1.
        m_solar->setDayOfTheYear(m_solar->getDayOfTheYear(int(month) - 1, int(day) - 1) + 1);
    }
    update();
    if (m_callback) {
        m_callback->onDateChanged(year, month, day);
    }
    return true;
}

bool SunShadow::setTime(unsigned hour, unsigned minute)
{
    if (hour > 23 || minute > 59) {
        return false;
    }
    if (m_solar) {
        // Turns the user's time back into standard time: 14:30 with an offset of 1 is set as 30 /
        // 60 + 14 - 1 = 13.5.
        m_solar->setClockTime(minute * (1.0 / 60.0) + hour - static_cast<double>(m_userOffset));
        m_solar->setDayOfTheYear(m_solar->dayOfTheYear());
    }
    update();
    if (m_callback) {
        m_callback->onTimeChanged(hour, minute);
    }
    return true;
}

void SunShadow::setTimeZoneUserOffset(short hours)
{
    if (m_solar) {
        // Adding the old offset and subtracting the new one keeps the sum the user sees: 13.5 with
        // offset 1 becomes 12.5 with offset 2, both 14:30. m_userOffset must therefore be
        // overwritten after this line.
        m_solar->setClockTime(m_solar->clockTime() + m_userOffset - hours);
        m_solar->setDayOfTheYear(m_solar->dayOfTheYear());
    }
    m_userOffset = hours;
    update();
    if (m_callback) {
        m_callback->onTimeZoneUserOffsetChanged(hours);
    }
}

double SunShadow::timeZoneOffset() const
{
    // A time zone spans 15 degrees per hour: a reference longitude of pi / 12 is 15 degrees, which
    // gives 1.
    return m_solar ? m_solar->referenceLongitude() * 180.0 / kPi / 15.0 : 0.0;
}

void SunShadow::setActive(bool on)
{
    // The flag comes first because onViewPointChanged() returns early while it is false. The
    // update() at the end is still needed: that call may stop at the move threshold, and switching
    // off must reach the view options too.
    m_active = on;
    if (on) {
        onViewPointChanged();
    }
    if (m_callback) {
        m_callback->onActiveChanged(on);
    }
    update();
}

bool SunShadow::setAmbientLight(float level)
{
    // Written as a negated range test so that NaN, which fails both comparisons, is refused as
    // well.
    if (!(level >= 0.0f && level <= 1.0f)) {
        return false;
    }
    if (level == m_ambient) {
        return true;
    }
    m_ambient = level;
    update();
    if (m_callback) {
        m_callback->onAmbientLightChanged(level);
    }
    return true;
}

bool SunShadow::setDiffuseLight(float level)
{
    if (!(level >= 0.0f && level <= 1.0f)) {
        return false;
    }
    if (level == m_diffuse) {
        return true;
    }
    m_diffuse = level;
    update();
    if (m_callback) {
        m_callback->onDiffuseLightChanged(level);
    }
    return true;
}

void SunShadow::update()
{
    if (!m_context) {
        return;
    }
    // A full copy is changed and written back, so options not named here keep their values. While
    // the sun is off, its last altitude and azimuth stay in the options.
    RGXVisOptions options = m_context->getVisOptions();
    options.ambientLight = m_ambient;
    options.diffuseLight = m_diffuse;
    options.sunOn = m_active;
    if (m_active) {
        options.sunAltitude = altitude();
        options.sunAzimuth = azimuth();
    }
    m_context->setVisOptions(options);
}

void SunShadow::dateTime(tm& t) const
{
    if (!m_solar) {
        return;
    }
    t.tm_year = m_solar->year() - 1900;
    t.tm_yday = m_solar->dayOfTheYear() - 1;
    SolvexaSolarDayAndTime day;
    day.dayOfMonth = t.tm_mday;
    day.month = t.tm_mon;
    m_solar->calculateMonthAndDay(m_solar->dayOfTheYear(), day);
    t.tm_mday = day.dayOfMonth;
    t.tm_mon = day.month;
    const double h = m_userOffset + m_solar->clockTime();
    t.tm_hour = static_cast<int>(std::floor(h));
    t.tm_min = static_cast<int>((h - t.tm_hour) * 60.0);
    t.tm_sec = 0;
    t.tm_isdst = 0;
}

float SunShadow::sunrise() const
{
    return m_solar ? static_cast<float>(m_solar->sunrise()) + m_userOffset : 0.0f;
}

float SunShadow::sunset() const
{
    return m_solar ? static_cast<float>(m_solar->sunset()) + m_userOffset : 0.0f;
}

float SunShadow::azimuth() const
{
    float a = m_solar ? static_cast<float>(m_solar->azimuth() * 180.0 / kPi) : 0.0f;
    // Shifts the negative half of the circle: -90 becomes 270.
    return a < 0.0f ? a + 360.0f : a;
}

float SunShadow::altitude() const
{
    return m_solar ? static_cast<float>(m_solar->altitude() * 180.0 / kPi) : 0.0f;
}

void SunShadow::astronomicalEvent(AstronomicalEvent event, tm& t) const
{
    // The event is the row index, so the rows must keep the order of the enum. The columns are
    // polynomial coefficients, constant term first, in thousands of years from 2000.
    static const double b[4][5] = {
        {2451623.80984, 365242.37404, 0.05169, -0.00411, -0.00057},
        {2451716.56767, 365241.62603, 0.00325, 0.00888, -0.00030},
        {2451810.21715, 365242.01767, -0.11575, 0.00337, 0.00078},
        {2451900.05952, 365242.74049, -0.06223, -0.00823, 0.00032},
    };
    if (event < MarchEquinox || event > DecemberSolstice) {
        return;
    }
    const int year = m_solar ? m_solar->year() : 2000;
    const double y = (year - 2000) * 0.001;
    const double* c = b[event];
    // Horner's scheme. For the year 2000 y is 0 and the constant remains, so the March equinox is
    // day 2451623.80984, which julian2tm() turns into 20 March 2000, 07:26.
    const double jde = c[0] + y * (c[1] + y * (c[2] + y * (c[3] + y * c[4])));
    julian2tm(jde, t);
}

void SunShadow::julian2tm(double jd, tm& t) const
{
    // Julian days begin at noon; the added half day makes the whole part change at midnight.
    // 2451623.80984 splits into z = 2451624 and f = 0.30984, or 7.436 hours.
    const double j = jd + 0.5;
    const double z = std::floor(j);
    const double f = j - z;
    double a = z;
    if (z >= 2299161.0) {
        const double alpha = std::floor((z - 1867216.25) * (1.0 / 36524.25));
        a = z + 1 + alpha - std::floor(alpha / 4);
    }
    const double bb = a + 1524;
    const double c = std::floor((bb - 122.1) * (1.0 / 365.25));
    const double d = std::floor(365.25 * c);
    // Months are numbered from March = 4 to February = 15, which puts the leap day at the end of
    // the counted year. January and February thus belong to the next calendar year, hence 4715
    // instead of 4716 below. In the equinox example c is 6716, bb - d is 142 and e is 4: day 142 -
    // 122 = 20, month 2 (March, from 0), year 100 (from 1900).
    const double e = std::floor((bb - d) * (1.0 / 30.6001));
    t.tm_mday = static_cast<int>(bb - d - std::floor(30.6001 * e));
    t.tm_mon = static_cast<int>(e < 14 ? e - 2 : e - 14);
    t.tm_year = static_cast<int>(t.tm_mon > 1 ? c - 4716 - 1900 : c - 4715 - 1900);
    t.tm_hour = static_cast<int>(std::floor(24 * f));
    t.tm_min = static_cast<int>(std::floor((24 * f - t.tm_hour) * 60 + 0.5));
    t.tm_sec = 0;
    t.tm_isdst = 0;
    // Normalised in universal time: the local time zone and its daylight saving must not move
    // the event (a minute of 60 becomes the next hour; day of week and of year are filled).
    timegm(&t);
}

} // namespace kvo
