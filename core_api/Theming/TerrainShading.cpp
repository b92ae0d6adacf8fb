/*
 * Turns the theme's buckets into single colours and into the image, matrix and sampler for
 * colouring terrain. buildRamp() lays the bucket colours out along the value axis, rampColorAt()
 * samples that ramp, and colorTableImage() fills its pixels from those samples. colorTableMatrix()
 * maps a terrain quantity to its place in the image; both branch on m_analysis, so a changed
 * layout in one needs the matching change in the other. Ramp colours are premultiplied, those of
 * getColor() are not.
 */
#include "core_api/Theming/TerrainShading.h"

#include "YMR_Core/Log.h"
#include "YMR_Raster/ImageUtil.h"
#include "core_api/LogSources.h"

#include <cmath>
#include <cstring>
#include <limits>

namespace kvo {

namespace {

constexpr float kInv255 = 1.0f / 255.0f; // 0.003921569 in single precision

void putPixel(uint32_t* pixel, const ymr::Color& c)
{
    // Copying bytes fixes the order in memory as r, g, b, a, whatever the byte order of the
    // machine.
    const uint8_t bytes[4] = {c.r, c.g, c.b, c.a};
    std::memcpy(pixel, bytes, 4);
}

} // namespace

TerrainShading::TerrainShading()
    : m_displayLow(std::numeric_limits<double>::infinity()),
      m_displayHigh(-std::numeric_limits<double>::infinity())
{
}

TerrainShading::~TerrainShading() = default;

bool TerrainShading::configure(const ThemingConfig& config)
{
    setMinimumValue(fdo::Value(config.Min));
    setMaximumValue(fdo::Value(config.Max));
    m_analysis = config.AnalysisType;
    m_paletteName = config.ColorPaletteName;
    m_horizontalSlope = config.HorizontalSlope;
    ATheme::configure(config);
    return true;
}

void TerrainShading::getConfig(ThemingConfig& config) const
{
    config.Min = minimumValue().AsReal();
    config.Max = maximumValue().AsReal();
    config.AnalysisType = m_analysis;
    config.ColorPaletteName = m_paletteName;
    config.HorizontalSlope = m_horizontalSlope;
    ATheme::getConfig(config);
}

bool TerrainShading::validateCurrentConfig() const
{
    // A NaN limit also fails here, since a comparison with NaN is false.
    return minimumValue().AsReal() < maximumValue().AsReal() && ATheme::validateCurrentConfig();
}

bool TerrainShading::update()
{
    if (distributionType() == DistributionEqualInterval) {
        return equalDistribution();
    }
    KVO_LOG_WARN(api::logsrc::TerrainShading, L"Currently only equal theming supported for raster data.");
    return false;
}

ymr::Color TerrainShading::getColor(double value) const
{
    const int bucket = bucketOf(fdo::Value(value));
    if (bucket < 0) {
        return {};
    }
    ymr::Color c = getColorAtIndex(static_cast<unsigned>(bucket));
    // Adding 0.5 before the floor rounds to nearest: alpha 255 with a factor of 0.5 gives 128.
    c.a = static_cast<uint8_t>(std::floor(c.a * commonAlphaFactor() + 0.5f));
    return c;
}

TerrainShading::Ramp TerrainShading::buildRamp() const
{
    // Each bucket is a constant band that ends 0.001 below its upper break, where the next one
    // begins; the top bucket runs to its upper break itself, so that the maximum is coloured.
    Ramp ramp;
    const unsigned n = getNumValidBuckets();
    for (unsigned i = 0; i < n; ++i) {
        fdo::Value lower, upper;
        getRangeAtIndex(lower, upper, i);
        const ymr::Color c = getColorAtIndex(i);
        // Buckets 0 ... 50 and 50 ... 100 give the keys 0 and 49.999 with the first colour, 50 and
        // 100 with the second.
        ramp[lower.AsReal()] = c;
        ramp[i + 1 == n ? upper.AsReal() : upper.AsReal() - 0.001] = c;
    }
    return ramp;
}

ymr::Color TerrainShading::premultiplied(const ymr::Color& c) const
{
    const float f0 = static_cast<float>(100 - int(transparencyInPercent())) * 0.01f;
    // Bucket alpha and theme transparency multiply into one factor, clamped so that the casts
    // below stay within 0 ... 255. Alpha 255 at 50 percent transparency gives f = 0.5: a red of
    // 200 becomes 100, and alpha becomes 127.
    float f = static_cast<float>(c.a) * kInv255 * f0;
    f = std::fmin(std::fmax(f, 0.0f), 1.0f);
    return {static_cast<uint8_t>(c.r * f), static_cast<uint8_t>(c.g * f), static_cast<uint8_t>(c.b * f),
            static_cast<uint8_t>(255.0f * f)};
}

ymr::Color TerrainShading::rampColorAt(const Ramp& ramp, double x) const
{
    // Finds the first key not below x. There is none when x lies above the ramp or the ramp is
    // empty, and the outside colour is used.
    const auto it = ramp.lower_bound(x);
    if (it == ramp.end()) {
        return premultiplied(m_outsideColor);
    }
    // Here x is at or below the lowest key, and just an exact hit belongs to the ramp. NaN lands
    // here too, as no key compares less than it, and gets the outside colour.
    if (it == ramp.begin()) {
        return premultiplied(x == it->first ? it->second : m_outsideColor);
    }
    const auto before = std::prev(it);
    const ymr::Color a = premultiplied(before->second), b = premultiplied(it->second);
    // The two keys differ, so the divisor is not 0. Both ends of a band have the same colour, so
    // blending between buckets is confined to the 0.001 gap: 49.9995 between 49.999 and 50 gives t
    // = 0.5.
    const float t = static_cast<float>((x - before->first) / (it->first - before->first));
    auto mix = [t](uint8_t p, uint8_t q) {
        return static_cast<uint8_t>(((1.0f - t) * (p / 255.0f) + t * (q / 255.0f)) * 255.0f);
    };
    return {mix(a.r, b.r), mix(a.g, b.g), mix(a.b, b.b), mix(a.a, b.a)};
}

ymr::Color TerrainShading::rampColor(double value) const
{
    // Builds the whole ramp for one value. For many values, build it once and call rampColorAt(),
    // as colorTableImage() does.
    return rampColorAt(buildRamp(), value);
}

IImagePtr TerrainShading::colorTableImage() const
{
    const Ramp ramp = buildRamp();
    IImagePtr image;
    switch (m_analysis) {
    case TerrainElevation: {
        image = ImageUtil::CreateImage(512, 4, 0, 1);
        double low = ramp.empty() ? 0.0 : ramp.begin()->first;
        double high = ramp.empty() ? 0.0 : ramp.rbegin()->first;
        if (m_displayLow <= m_displayHigh) {
            low = m_displayLow;
            high = m_displayHigh;
        }
        for (unsigned j = 0; j < 512; ++j) {
            // Dividing by 511 rather than 512 gives t = 0 in the first column and t = 1 in the
            // last, so both ends of the range are sampled.
            const double t = j / 511.0;
            const ymr::Color c = rampColorAt(ramp, static_cast<float>((1 - t) * low + t * high));
            for (unsigned y = 0; y < 4; ++y) {
                putPixel(image->row(y) + j, c);
            }
        }
        break;
    }
    case TerrainAspect: {
        image = ImageUtil::CreateImage(512, 512, 0, 1);
        // Pixels stand for horizontal components x and y from -1 to 1. Inside the circle of radius
        // e the ground counts as level and has no aspect; a limit of 5 degrees gives e = 0.087.
        const double e = std::sin(m_horizontalSlope * M_PI / 180.0);
        const ymr::Color flat = premultiplied(m_outsideColor);
        for (unsigned i = 0; i < 512; ++i) {
            const double y = 2.0 * i / 511.0 - 1.0;
            uint32_t* row = image->row(i);
            for (unsigned j = 0; j < 512; ++j) {
                const double x = 2.0 * j / 511.0 - 1.0;
                if (x * x + y * y >= e * e) {
                    // With x as the first argument the angle runs clockwise from the +y axis: (1,
                    // 0) gives 90, and (-1, 0) gives -90, shifted to 270 below.
                    double angle = std::atan2(x, y) * 57.29577951308232;
                    if (angle < 0) {
                        angle += 360.0;
                    }
                    putPixel(row + j, rampColorAt(ramp, angle));
                } else {
                    putPixel(row + j, flat);
                }
            }
        }
        break;
    }
    case TerrainSlope: {
        image = ImageUtil::CreateImage(512, 4, 0, 1);
        for (unsigned j = 0; j < 512; ++j) {
            // z is the vertical component, from -1 to 1 across the columns. Its absolute value
            // mirrors the two halves, and 90 - asin(z) makes it a slope: 0.5 gives 60 degrees, 0
            // gives 90.
            const float z = std::fabs(static_cast<float>(j) * (1.0f / 255.5f) - 1.0f);
            const ymr::Color c = rampColorAt(ramp, 90.0 - std::asin(z) * 57.29578);
            for (unsigned y = 0; y < 4; ++y) {
                putPixel(image->row(y) + j, c);
            }
        }
        break;
    }
    default:
        break;
    }
    return image;
}

ymr::Mat4d TerrainShading::colorTableMatrix() const
{
    ymr::Mat4d m;
    switch (m_analysis) {
    case TerrainElevation: {
        fdo::Value low, high, ignored;
        getRangeAtIndex(low, ignored, 0);
        // Without valid buckets index 0 is asked for, because n - 1 would wrap around in unsigned
        // arithmetic.
        const unsigned n = getNumValidBuckets();
        getRangeAtIndex(ignored, high, n ? n - 1 : 0);
        const double l = low.AsReal(), range = high.AsReal() - l;
        // Computes u = (s - l) / range: with limits 200 and 700, a height of 450 gives 0.5. The
        // constant v = 0.5 points to the middle of the four equal rows.
        m(0, 0) = 1.0 / range;
        m(3, 0) = -l / range;
        m(3, 1) = 0.5;
        m(3, 3) = 1.0;
        return m;
    }
    case TerrainAspect:
        m(0, 0) = 0.5;
        m(1, 1) = 0.5;
        m(3, 0) = 0.5;
        m(3, 1) = 0.5;
        m(3, 3) = 1.0;
        return m;
    case TerrainSlope:
        // u = 0.5 * r + 0.5 takes r from -1 ... 1 to 0 ... 1, matching the mirrored columns of the
        // slope image.
        m(2, 0) = 0.5;
        m(3, 0) = 0.5;
        m(3, 1) = 0.5;
        m(3, 3) = 1.0;
        return m;
    default:
        return ymr::Mat4d::identity();
    }
}

EffectDefinition::TextureSampler TerrainShading::colorTableSampler() const
{
    EffectDefinition::TextureSampler s;
    s.minFilter = s.magFilter = m_smooth ? 3 : 0;
    // Red goes into the lowest byte and alpha into the highest: 1, 2, 3, 4 packs to 0x04030201.
    // The casts to uint32_t keep the shift by 24 out of the sign bit of an int.
    s.borderColor = uint32_t(m_outsideColor.r) | uint32_t(m_outsideColor.g) << 8 |
                    uint32_t(m_outsideColor.b) << 16 | uint32_t(m_outsideColor.a) << 24;
    s.maxAnisotropy = 16;
    return s;
}

} // namespace kvo
