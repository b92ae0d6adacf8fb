/*
 * Checks quaternion rotation, frame and matrix conversion, slerp and inputs without a usable
 * direction against independently written formulas. The round trips compare the resulting axes or
 * the dot product rather than components, because q and -q are the same rotation. The last test
 * checks a cubic curve's end points and compares its derivatives with finite differences.
 */
#include "VireoYMR/Core/Math/Quaternion.h"
#include "VireoYMR/Core/Math/CameraMath.h"
#include "VireoYMR/Core/Math/CubicBezier.h"

#include "support/VireoPoses.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace Vireo;

namespace {

TEST(Quaternion, RotateTurnsByMinusTheAngleAboutTheAxis)
{
    const Vector3 axis = Vector3(1, 2, 2).Normalized();
    const Vector3 v(0.3, -1.2, 2.5);
    for (double t : {0.0, 0.4, 1.0, 3.0, -2.2}) {
        SCOPED_TRACE(t);
        // The usual rotation formula has axis × v; the swapped order v × axis is what makes a
        // positive t turn by -t.
        const Vector3 expected =
            v * std::cos(t) + v.Cross(axis) * std::sin(t) + axis * (axis.Dot(v) * (1 - std::cos(t)));
        EXPECT_VEC_NEAR(Quaternion::FromAxisAngle(axis, t).Rotate(v), expected, 1e-12);
    }
}

TEST(Quaternion, FramesSurviveTheRoundTripIncludingNegativeTraces)
{
    const Vector3 views[] = {{1, 0, 0}, {-1, 0, 0}, {0, -1, 0}, {0.3, -0.9, 0.1}, {-0.5, -0.5, -0.7}};
    for (const Vector3& v : views) {
        SCOPED_TRACE(::testing::PrintToString(v));
        const Vector3 f = v.Normalized();
        // Needs a view that is not vertical: f × z would be zero there and leave no right axis.
        const Vector3 r = f.Cross(Vector3(0, 0, 1)).Normalize();
        const Vector3 u = r.Cross(f).Normalize();
        Quaternion q = Quaternion::FromAxes(f, r, u);
        EXPECT_NEAR(q.Norm(), 1.0, 1e-12);
        Vector3 f2, r2, u2;
        q.ToAxes(f2, r2, u2);
        EXPECT_VEC_NEAR(f2, f, 1e-12);
        EXPECT_VEC_NEAR(r2, r, 1e-12);
        EXPECT_VEC_NEAR(u2, u, 1e-12);
    }
}

TEST(Quaternion, SlerpTakesTheShorterArc)
{
    const Quaternion q = Quaternion::FromAxisAngle({0, 0, 1}, 0.7);
    for (double t : {0.0, 0.3, 1.0}) {
        // Even at t = 1 the expected result is q, not the end given as -q, so the dot product
        // stays 1 instead of falling to -1.
        const Quaternion r = Quaternion::Slerp(t, q, -q);
        EXPECT_NEAR(r.Dot(q), 1.0, 1e-12) << "q and -q are one rotation";
    }
    const Quaternion a = Quaternion::FromAxisAngle({0, 0, 1}, 0.0);
    const Quaternion b = Quaternion::FromAxisAngle({0, 0, 1}, kPi / 2);
    const Quaternion half = Quaternion::Slerp(0.5, a, b);
    const Quaternion expected = Quaternion::FromAxisAngle({0, 0, 1}, kPi / 4);
    EXPECT_NEAR(half.Dot(expected), 1.0, 1e-12);
}

TEST(Quaternion, MatrixRoundTripGivesTheSameRotationUpToSignOnEveryBranch)
{
    // Rotations of about 0, 180 degrees about each axis and in between reach the positive-trace
    // branch and each of the three largest-diagonal branches.
    struct Case
    {
        const char* name;
        Vector3 axis;
        double angle;
    } cases[] = {
        {"identity", {0, 0, 1}, 0.0},          {"small turn", {1, 2, 3}, 0.3},
        {"half turn about x", {1, 0, 0}, kPi}, {"half turn about y", {0, 1, 0}, kPi},
        {"half turn about z", {0, 0, 1}, kPi}, {"near half turn", {1, -1, 0.2}, 3.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A turn by angle t has the matrix trace 1 + 2 cos t: 3 for the identity, -1 for the half
        // turns and about -0.98 at 3.0 rad.
        const Quaternion q = Quaternion::FromAxisAngle(c.axis.Normalized(), c.angle);
        const Quaternion back = Quaternion::FromMatrix(q.ToMatrix());
        // Both q and -q are correct answers, with dot products 1 and -1, hence the absolute value.
        EXPECT_NEAR(std::fabs(back.Dot(q)), 1.0, 1e-12);
        EXPECT_NEAR(back.Norm(), 1.0, 1e-12);
    }
}

TEST(Quaternion, DegenerateFramesStayFinite)
{
    const Quaternion up = Quaternion::FrameFromDirection({0, 0, 5});
    EXPECT_TRUE(std::isfinite(up.w) && std::isfinite(up.x) && std::isfinite(up.y) && std::isfinite(up.z));
    const Quaternion zero = Quaternion::FrameRelativeTo({0, 0, 0}, {0, 0, 0}, {0, 0, 0});
    EXPECT_TRUE(std::isfinite(zero.Norm()));
    // A norm of 1e-6 counts as zero: Normalize returns 0 and clears w instead of scaling it up to
    // 1.
    Quaternion tiny(1e-6, 0, 0, 0);
    EXPECT_EQ(tiny.Normalize(), 0.0);
    EXPECT_EQ(tiny.w, 0.0);
    // The default quaternion is not the identity, whose inverse would have norm 1.
    EXPECT_EQ(Quaternion().Inverse().Norm(), 0.0);
}

TEST(CubicBezier, PointsAndDerivativesMatchTheCurve)
{
    const CubicBezier c({0, 0, 0}, {1, 2, 0}, {3, 2, 1}, {4, 0, 2});
    EXPECT_VEC_NEAR(c.Point(0), c.p0, 0.0);
    EXPECT_VEC_NEAR(c.Point(1), c.p3, 1e-15);
    const double h = 1e-6;
    for (double t : {0.1, 0.5, 0.9}) {
        SCOPED_TRACE(t);
        // Central difference: 0.5 / h is 1 / (2h), the inverse of the parameter distance between
        // the two samples.
        const Vector3 numeric = (c.Point(t + h) - c.Point(t - h)) * (0.5 / h);
        EXPECT_VEC_NEAR(c.Derivative(1, t), numeric, 1e-6);
        const Vector3 second = (c.Derivative(1, t + h) - c.Derivative(1, t - h)) * (0.5 / h);
        EXPECT_VEC_NEAR(c.Derivative(2, t), second, 1e-5);
    }
    // A cubic's fourth derivative is zero everywhere.
    EXPECT_VEC_NEAR(c.Derivative(4, 0.5), Vector3(), 0.0);
}

} // namespace
