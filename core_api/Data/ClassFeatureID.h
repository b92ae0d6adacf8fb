#pragma once
// One feature of a model: its class id and its feature id.

#include <cstdint>

namespace kvo {

struct ClassFeatureID
{
    ClassFeatureID() = default;
    ClassFeatureID(int16_t cls, int64_t feature) : classId(cls), featureId(feature) {}

    bool operator==(const ClassFeatureID& o) const
    {
        return classId == o.classId && featureId == o.featureId;
    }
    bool operator<(const ClassFeatureID& o) const
    {
        return classId != o.classId ? classId < o.classId : featureId < o.featureId;
    }

    int16_t classId = 0;
    int64_t featureId = 0;
};

} // namespace kvo
