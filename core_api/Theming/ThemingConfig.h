#pragma once
// Everything a host needs to create, store and restore a theme, as one plain record, and its
// document form. The document has a current layout (written and read) and an older one (read
// only, recognised by the key "NumberOfRules").

#include "core_api/CoreApiExport.h"
#include "core_api/Theming/ThemingTypes.h"

#include "YMR_Core/Color.h"
#include "YMR_Core/ColorUtil.h"

#include <cstdint>
#include <string>
#include <vector>

namespace kvo {

class Dom;

struct YMR_COREAPI_EXPORT ThemingConfig
{
    ThemingConfig();

    std::wstring ThemeName;
    uint32_t NumBuckets = 6;
    // 0: the theme list has not placed the theme yet.
    uint32_t Priority = 0;
    // 0 opaque ... 100 invisible.
    uint16_t TransparencyPercent = 0;
    ColorUtil::EColorPaletteType ColorPaletteType = ColorUtil::PaletteRgb;
    // One colour per bucket, bucket 0 first.
    std::vector<ymr::Color> Palette;
    ThemingDistributionType Type = DistributionIndividual;
    bool Enabled = false;
    // Feature class of a feature theme; empty makes a terrain theme.
    std::wstring ClassName;
    std::wstring PropertyName;
    // Where the subset was defined: stored and handed back, not interpreted.
    std::wstring SubsetPath;
    std::wstring SubsetName;
    // Filter text of the subset.
    std::wstring SubsetFdoExpr;
    std::wstring ColorPaletteName;
    TerrainAnalysisType AnalysisType = TerrainElevation;
    // Value range of a terrain theme; NaN means unset.
    double Min;
    double Max;
    // Slope in degrees below which terrain counts as flat in aspect shading.
    double HorizontalSlope = 5.0;

    // Writes the current layout into dom (an object).
    void to(Dom& dom) const;
    // Reads either layout; missing or unconvertible keys leave 0, false or empty text (or the
    // present value for the range, analysis and slope keys). Two colours of a palette type
    // other than 3 are expanded into a progression of NumBuckets colours. Always true.
    bool from(const Dom& dom);
    // True when ThemeName is not empty, NumBuckets is not 0 and Palette holds NumBuckets colours.
    bool validate() const;
};

} // namespace kvo
