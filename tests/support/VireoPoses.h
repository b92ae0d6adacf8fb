#pragma once
// Camera poses and vector checks shared by the camera library's tests.

#include "VireoYMR/Core/Math/CameraPose.h"

#include <gtest/gtest.h>

#include <ostream>

namespace Vireo {
inline std::ostream& operator<<(std::ostream& os, const Vector3& v)
{
    return os << "(" << v.x << ", " << v.y << ", " << v.z << ")";
}
} // namespace Vireo

namespace ymrtest {

// A perspective camera at eye looking at target with up, 30 degrees to every side, pivot at the
// target, view extents 10 × 7.5.
inline Vireo::CameraPose lookAt(const Vireo::Vector3& eye, const Vireo::Vector3& target,
                                const Vireo::Vector3& up = {0.0, 0.0, 1.0})
{
    Vireo::CameraPose p;
    p.eye = eye;
    p.target = target;
    p.up = up;
    p.pivot = target;
    p.fovLeft = p.fovRight = p.fovTop = p.fovBottom = 30.0;
    p.viewWidth = 10.0;
    p.viewHeight = 7.5;
    return p;
}

inline ::testing::AssertionResult vectorNear(const char* ae, const char* be, const char*,
                                             const Vireo::Vector3& a, const Vireo::Vector3& b,
                                             double tolerance)
{
    if ((a - b).Length() <= tolerance) {
        return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure() << ae << " = " << a << " differs from " << be << " = " << b << " by "
                                         << (a - b).Length() << " (tolerance " << tolerance << ")";
}

} // namespace ymrtest

#define EXPECT_VEC_NEAR(a, b, tol) EXPECT_PRED_FORMAT3(::ymrtest::vectorNear, a, b, tol)
