#pragma once
// A theme whose update runs what the test gives it, with the distributions opened up.

#include "core_api/Theming/ATheme.h"

#include <functional>

namespace ymrtest {

class TestTheme : public kvo::ATheme
{
public:
    using ATheme::equalDistribution;
    using ATheme::individualDistribution;
    using ATheme::jenksDistribution;
    using ATheme::logarithmDistribution;
    using ATheme::quantileDistribution;
    using ATheme::setBucketCount;
    using ATheme::setMaximumValue;
    using ATheme::setMinimumValue;
    using ATheme::standardDevDistribution;

    kvo::ThemingType type() const override { return kvo::ThemingTypeFeature; }
    bool update() override { return onUpdate ? onUpdate(*this) : false; }

    // Refreshes with buckets and a range and runs one distribution.
    bool run(unsigned buckets, const fdo::Value& min, const fdo::Value& max,
             const std::function<bool(TestTheme&)>& distribution)
    {
        setBucketCount(buckets);
        setMinimumValue(min);
        setMaximumValue(max);
        onUpdate = distribution;
        return refresh();
    }
    std::vector<double> breakValues() const
    {
        std::vector<double> out;
        for (const fdo::Value& v : breaks()) {
            out.push_back(v.IsEmpty() ? -999999.0 : v.AsReal());
        }
        return out;
    }

    std::function<bool(TestTheme&)> onUpdate;
};

} // namespace ymrtest
