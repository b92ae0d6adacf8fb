#pragma once
// The sun of a 3D view: from a date, a clock time, a user time-zone offset and the place under
// the camera, the solar component gives the sun's altitude and azimuth, which go with the light
// levels and the sun-on flag into the view options. It follows the camera (a move of more than
// 13900 units takes the new position) and reports every change to an optional listener.
//
// Time model: the solar component's clock time is standard time of the place's time-zone
// meridian; what the user sees is that time plus the user offset (daylight saving, say).
// Copies share the solar component and the location. Used on the host's thread only.

#include "core_api/CoreApiExport.h"
#include "core_api/Theming/ISunShadowSettingsCallback.h"

#include "SolvexaServices/SolvexaSolarPosition.h"
#include "YMR_Core/BBox.h"
#include "YMR_Visualization/RGXCamera.h"

#include <ctime>
#include <memory>

namespace kvo {

class RGXGraphicsContext;

class YMR_COREAPI_EXPORT SunShadow : public RGXCamera::IModificationCallback
{
public:
    enum AstronomicalEvent
    {
        MarchEquinox = 0,
        JuneSolstice = 1,
        SeptemberEquinox = 2,
        DecemberSolstice = 3
    };

    // The graphics context is not owned and must outlive this object (null: nothing is shown).
    explicit SunShadow(RGXGraphicsContext* context);
    SunShadow(const SunShadow&) = default;
    SunShadow& operator=(const SunShadow&) = default;
    ~SunShadow() override;

    // The camera notification: takes the view's light levels, and when the sun is on and the
    // camera moved far enough, the place under it.
    void onViewPointChanged() override;

    // Not owned; no notification.
    void setCallback(ISunShadowSettingsCallback* callback) { m_callback = callback; }
    void setActive(bool on);
    bool active() const { return m_active; }
    // Month and day from 1; not checked. Always true.
    bool setDate(unsigned year, unsigned month, unsigned day);
    // The time the user sees; false (nothing changes) for an hour above 23 or a minute above 59.
    bool setTime(unsigned hour, unsigned minute);
    // Keeps the time the user sees.
    void setTimeZoneUserOffset(short hours);
    short timeZoneUserOffset() const { return m_userOffset; }
    // The time zone of the place in hours (its meridian / 15 degrees).
    double timeZoneOffset() const;
    // Longitude, latitude in degrees.
    void updatePosition(const ymr::Vec<2, double>& longitudeLatitude);
    const ymr::Vec<2, double>& position() const { return m_position; }
    // False for a level outside 0 ... 1 or not a number; an unchanged level notifies nobody.
    bool setAmbientLight(float level);
    bool setDiffuseLight(float level);
    float ambientLight() const { return m_ambient; }
    float diffuseLight() const { return m_diffuse; }

    // Date and time the user sees; the day of the week is not touched.
    void dateTime(tm& t) const;
    // Hours as the user sees them; NaN on days without sunrise or sunset.
    float sunrise() const;
    float sunset() const;
    // Degrees: azimuth 0 ... 360 clockwise from north, altitude above the horizon.
    float azimuth() const;
    float altitude() const;
    // Date and time (universal time) of the event in the current year, from the mean terms of
    // Meeus (years 1000 ... 3000, no periodic terms); other events leave t alone.
    void astronomicalEvent(AstronomicalEvent event, tm& t) const;

protected:
    // Everything zero, no solar component: for tests and subclasses only.
    SunShadow();
    // Writes lights, sun flag and, when on, the sun's position into the view options.
    virtual void update();
    // A Julian day as a calendar date and time (universal time) after Meeus, chapter 7,
    // normalised in universal time (day of week and of year filled).
    void julian2tm(double jd, tm& t) const;

private:
    ymr::Vec<2, double> m_position{};
    short m_userOffset = 0;
    bool m_active = false;
    double m_lastCamera[3];
    ISunShadowSettingsCallback* m_callback = nullptr;
    std::shared_ptr<SolvexaSolarPosition> m_solar;
    std::shared_ptr<SolvexaTerrestrialLocation> m_location;
    RGXGraphicsContext* m_context = nullptr;
    float m_ambient = 0.0f;
    float m_diffuse = 0.0f;
};

} // namespace kvo
