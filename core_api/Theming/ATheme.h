#pragma once
// The base of every theme: name, id, priority, colours and the classification of values into
// buckets. Bucket i spans breaks[i] ... breaks[i + 1] (range mode: every distribution but
// individual values), or holds exactly the value breaks[i] (individual mode: the last break is
// then an empty value). Buckets are closed below and open above, the last one closed at both
// ends; values outside the range have no bucket.
//
// A theme is configured, then refreshed before use; it is used by one thread at a time.

#include "core_api/CoreApiExport.h"
#include "core_api/Theming/ThemingConfig.h"

#include "FdoBridge/Value.h"
#include "YMR_Core/Color.h"
#include "YMR_Core/ColorUtil.h"
#include "YMR_Core/Enumerate.h"

#include <cstdint>
#include <set>
#include <string>
#include <vector>

namespace kvo {

class YMR_COREAPI_EXPORT ATheme
{
public:
    virtual ~ATheme();
    virtual ThemingType type() const = 0;
    // Takes the settings; the theme is outdated until the next refresh. True here.
    virtual bool configure(const ThemingConfig& config);
    // Writes the settings back (the fields the theme keeps; others are left as they are).
    virtual void getConfig(ThemingConfig& config) const;
    virtual void validateBucketNumber() {}
    // True when the bucket count had to be lowered; requested gets the count asked for.
    virtual bool bucketNumInvalid(unsigned& requested) { return false; }
    // True for a name, a priority, a bucket count and that many colours.
    virtual bool validateCurrentConfig() const;
    // Computes the classification again; false (the theme stays outdated) when it cannot.
    virtual bool refresh();

    // Shared by copies: a copy is the same theme for id look-ups.
    int64_t uniqueID() const { return m_uniqueId; }
    unsigned priority() const { return m_priority; }
    void setPriority(unsigned priority) { m_priority = priority; }
    bool enabled() const { return m_enabled; }
    void setEnabled(bool enabled) { m_enabled = enabled; }
    ThemingDistributionType distributionType() const { return m_distribution; }
    // Multiplies every bucket colour's alpha: (100 - transparency percent) / 100.
    float commonAlphaFactor() const { return m_alphaFactor; }
    bool outdated() const { return m_outdated; }
    void setOutdated() { m_outdated = true; }
    std::wstring name() const { return m_name; }
    void setName(const std::wstring& name) { m_name = name; }
    ColorUtil::EColorPaletteType paletteType() const { return m_paletteType; }
    void setPaletteType(ColorUtil::EColorPaletteType type) { m_paletteType = type; }
    const std::vector<ymr::Color>& getColorTable() const { return m_colors; }
    void setColorTable(const std::vector<ymr::Color>& colors) { m_colors = colors; }
    // Number of buckets the last classification produced.
    unsigned getNumValidBuckets() const { return static_cast<unsigned>(m_bucketColors.size()); }
    // Colour of bucket i; 0, 0, 0, 0 when the colour table has no entry for it.
    ymr::Color getColorAtIndex(unsigned i) const;
    void setColorAtIndex(const ymr::Color& color, unsigned i);
    // Value range of bucket i (individual mode: its value as both ends); both empty past the end.
    void getRangeAtIndex(fdo::Value& lower, fdo::Value& upper, unsigned i) const;
    uint16_t transparencyInPercent() const;
    // The breaks of the last classification (bucket count + 1 values).
    const std::vector<fdo::Value>& breaks() const { return m_breaks; }
    // Bucket of a value: the colour-table index, or -1 when the value is in no bucket.
    int bucketOf(const fdo::Value& value) const;

protected:
    ATheme();
    ATheme(const ATheme&) = default;
    ATheme& operator=(const ATheme&) = default;

    virtual bool update() = 0;

    // The distributions: each fills the breaks for bucketCount() buckets and returns false
    // when it cannot run (breaks left as refresh made them).
    // One bucket per value of the set; false unless it has exactly bucketCount() values.
    bool individualDistribution(const std::set<fdo::Value>& values);
    // Equal widths between the minimum and the maximum value.
    bool equalDistribution();
    // Equal widths of log10 magnitudes: a, b = log10 of the magnitudes of the most negative
    // value and of the negative value nearest 0, c, d = log10 of the smallest and largest
    // positive value (0, 0 for a side without values). When the widths add up to nothing (a
    // single magnitude, or only zeros), equal intervals over minimum ... maximum instead.
    bool logarithmDistribution(double a, double b, double c, double d);
    // Buckets one standard deviation wide around the mean; a spread of zero (or a negative or
    // non-number variance) puts every break on the mean.
    bool standardDevDistribution(double variance, double mean);
    // Jenks natural breaks over the distinct values, ascending. Fewer values than buckets lower
    // the bucket count to the number of values; no values give false. Each break is the first
    // value of the class above it, so that every class found is one bucket.
    bool jenksDistribution(const std::vector<double>& data);
    // Quantiles: count values (features) arrive in ascending order; value j opens bucket b when
    // j >= b * count / buckets. With fewer values than buckets the upper breaks stay empty.
    bool quantileDistribution(int64_t count, IEnumeration<fdo::Value>& values);

    unsigned bucketCount() const { return m_bucketCount; }
    void setBucketCount(unsigned count) { m_bucketCount = count; }
    const fdo::Value& minimumValue() const { return m_min; }
    const fdo::Value& maximumValue() const { return m_max; }
    void setMinimumValue(const fdo::Value& v) { m_min = v; }
    void setMaximumValue(const fdo::Value& v) { m_max = v; }

private:
    // Breaks and bucket indices for n buckets, all reset.
    void resetBuckets(unsigned n);

    unsigned m_priority = 0;
    bool m_enabled = false;
    int64_t m_uniqueId;
    std::vector<unsigned> m_bucketColors;
    std::vector<fdo::Value> m_breaks;
    ThemingDistributionType m_distribution = DistributionIndividual;
    unsigned m_bucketCount = 0;
    std::wstring m_name;
    float m_alphaFactor = 1.0f;
    ColorUtil::EColorPaletteType m_paletteType = ColorUtil::PaletteRgb;
    std::vector<ymr::Color> m_colors;
    bool m_outdated = true;
    fdo::Value m_min;
    fdo::Value m_max;
};

} // namespace kvo
