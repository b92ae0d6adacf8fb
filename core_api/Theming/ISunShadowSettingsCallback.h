#pragma once
// Told of every change of the sun settings, so that the host's sun panel stays in step.

#include "core_api/CoreApiExport.h"

#include "YMR_Core/BBox.h"

#include <cstdint>

namespace kvo {

class YMR_COREAPI_EXPORT ISunShadowSettingsCallback
{
public:
    virtual ~ISunShadowSettingsCallback() = default;
    virtual void onActiveChanged(bool active) = 0;
    virtual void onDateChanged(uint32_t year, uint32_t month, uint32_t day) = 0;
    virtual void onTimeChanged(uint32_t hour, uint32_t minute) = 0;
    virtual void onTimeZoneUserOffsetChanged(int16_t hours) = 0;
    // Longitude, latitude in degrees.
    virtual void onPositionChanged(const ymr::Vec<2, double>& position) = 0;
    virtual void onAmbientLightChanged(float level) = 0;
    virtual void onDiffuseLightChanged(float level) = 0;
};

} // namespace kvo
