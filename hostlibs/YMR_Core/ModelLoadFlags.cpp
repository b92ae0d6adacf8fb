/*
 * Converts the load flags to and from a JSON object, reads the older property bag, and gives the
 * metres per file unit. The writer and both readers use the same three names, so a renamed member
 * must change in all of them.
 */
#include "YMR_Core/ModelLoadFlags.h"

#include "YMR_Core/Dom.h"
#include "YMR_Core/PropertyBag.h"

namespace kvo {

double ModelLoadFlags::unitScale() const
{
    switch (units) {
    case Millimetres:
        return 0.001;
    case Centimetres:
        return 0.01;
    case Inches:
        return 0.0254;
    case Feet:
        return 0.3048;
    // Metres, AsStored and unknown values all end here.
    default:
        return 1.0;
    }
}

void ModelLoadFlags::to(Dom& config) const
{
    if (!config.isObject()) {
        config = Dom(Dom::Object);
    }
    config[L"upAxis"] = Dom(static_cast<int64_t>(upAxis));
    config[L"split"] = Dom(split);
    config[L"units"] = Dom(static_cast<int64_t>(units));
}

bool ModelLoadFlags::from(const Dom& config)
{
    if (!config.isObject()) {
        return false;
    }
    // The current value is passed as the fallback, which is how a missing member keeps it.
    upAxis = static_cast<int32_t>(config[L"upAxis"].asInt(upAxis));
    split = config[L"split"].asBool(split);
    units = static_cast<int32_t>(config[L"units"].asInt(units));
    return true;
}

bool ModelLoadFlags::decode(const PropertyBag& bag)
{
    // Read into locals first, so that a bag lacking one value changes none of the flags.
    int up = 0, unit = 0;
    bool splitFlag = false;
    if (!bag.GetValue(L"upAxis", up) || !bag.GetValue(L"split", splitFlag) || !bag.GetValue(L"units", unit)) {
        return false;
    }
    upAxis = up;
    split = splitFlag;
    units = unit;
    return true;
}

} // namespace kvo
