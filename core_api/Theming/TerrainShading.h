#pragma once
// The theme of the terrain: classifies heights, aspects (0 ... 360 degrees) or slopes (0 ... 90
// degrees) into buckets of equal width between a configured minimum and maximum, and hands the
// view what it needs to colour the terrain on the graphics card: a colour-ramp image, the
// matrix that turns the shaded quantity into texture coordinates of it, and sampler settings.

#include "core_api/CoreApiExport.h"
#include "core_api/Theming/ATheme.h"

#include "YMR_Core/Image.h"
#include "YMR_Core/Mat.h"
#include "YMR_Visualization/EffectDefinition.h"

#include <map>

namespace kvo {

class YMR_COREAPI_EXPORT TerrainShading : public ATheme
{
public:
    TerrainShading();
    TerrainShading(const TerrainShading&) = default;
    TerrainShading& operator=(const TerrainShading&) = default;
    ~TerrainShading() override;

    ThemingType type() const override { return ThemingTypeTerrain; }
    bool configure(const ThemingConfig& config) override;
    void getConfig(ThemingConfig& config) const override;
    // Also needs minimum < maximum.
    bool validateCurrentConfig() const override;

    TerrainAnalysisType getAnalysisType() const { return m_analysis; }
    // Bucket colour of the value with the theme's alpha factor; 0, 0, 0, 0 outside every bucket.
    ymr::Color getColor(double value) const;
    // The colour ramp as an image (512 x 4 for elevation and slope, 512 x 512 for aspect), its
    // colours premultiplied by alpha; null for an unknown analysis type. A new image per call.
    IImagePtr colorTableImage() const;
    // Row vector (s, t, r, 1) x matrix = texture coordinates (u, v) into that image.
    ymr::Mat4d colorTableMatrix() const;
    EffectDefinition::TextureSampler colorTableSampler() const;
    // The premultiplied ramp colour at a value, as the images sample it.
    ymr::Color rampColor(double value) const;

protected:
    bool update() override;

private:
    using Ramp = std::map<double, ymr::Color>;
    Ramp buildRamp() const;
    ymr::Color premultiplied(const ymr::Color& c) const;
    ymr::Color rampColorAt(const Ramp& ramp, double x) const;

    TerrainAnalysisType m_analysis = TerrainElevation;
    std::wstring m_paletteName;
    ymr::Color m_outsideColor{};
    double m_displayLow;
    double m_displayHigh;
    bool m_smooth = true;
    double m_horizontalSlope = 5.0;
};

} // namespace kvo
