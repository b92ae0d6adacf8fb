#pragma once
// Position of the sun in the sky, sunrise and sunset for a day of a year, a clock time and a
// place. The clock time is the mean solar time of the location's reference meridian (standard
// time, no daylight saving).
//
// The computation is NOAA's solar calculator method (after Meeus, Astronomical Algorithms):
// about 0.01 degree in position and under a minute in sunrise and sunset for the years 1800 to
// 2100, which is what a view's sun light needs. Results are recomputed by setDayOfTheYear and
// setLocation only; the other setters store their value.

#include "SolvexaServices/SolvexaSolarDayAndTime.h"
#include "SolvexaServices/SolvexaTerrestrialLocation.h"

class SolvexaSolarPosition
{
public:
    // 1 January 2000, 12:00, at latitude and longitude 0; results computed.
    SolvexaSolarPosition();

    int year() const { return m_year; }
    void setYear(int year) { m_year = year; }
    // Day of the year, 1 for 1 January. Recomputes the results for the stored year, time and
    // location.
    int dayOfTheYear() const { return m_dayOfYear; }
    void setDayOfTheYear(int day);
    // Clock time in decimal hours.
    double clockTime() const { return m_clockTime; }
    void setClockTime(double hours) { m_clockTime = hours; }

    // Copies the location (not kept) and recomputes. Null is ignored.
    void setLocation(const SolvexaTerrestrialLocation* location);
    const SolvexaTerrestrialLocation& location() const { return m_location; }

    // Zero-based day of the stored year of a zero-based month and day (no range check beyond
    // clamping the month to 0 ... 11).
    int getDayOfTheYear(int monthIndex, int dayIndex) const;
    // Day of the month (from 1) and month (from 0) of a day of the stored year (from 1).
    void calculateMonthAndDay(int dayOfYear, SolvexaSolarDayAndTime& out) const;
    // The time zone meridian of a place: its longitude rounded to a multiple of 15 degrees.
    // Both arguments and the result in radians; the latitude is not used.
    double determineReferenceLongitudeInRadians(double latitude, double longitude) const;

    // Results in radians: azimuth clockwise from north in [0, 2 pi), altitude above the horizon
    // including the refraction of a standard atmosphere.
    double azimuth() const { return m_azimuth; }
    double altitude() const { return m_altitude; }
    // Sunrise and sunset of the stored day at the place (its local date, not the universal-time
    // day, which west of Greenwich holds the previous evening's sunset) as clock times in
    // decimal hours; NaN on a day of polar night or midnight sun.
    double sunrise() const { return m_sunrise; }
    double sunset() const { return m_sunset; }
    // The reference longitude of the location, radians.
    double referenceLongitude() const { return m_location.referenceLongitude; }

    static bool isLeapYear(int year);
    // Julian day of 0 h universal time on 1 January of the year (Gregorian calendar).
    static double julianDayOfYearStart(int year);

private:
    void compute();

    int m_year = 2000;
    int m_dayOfYear = 1;
    double m_clockTime = 12.0;
    SolvexaTerrestrialLocation m_location;
    double m_azimuth = 0.0;
    double m_altitude = 0.0;
    double m_sunrise = 0.0;
    double m_sunset = 0.0;
};
