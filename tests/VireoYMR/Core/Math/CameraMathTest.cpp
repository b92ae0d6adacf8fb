/*
 * Checks the camera geometry, rectangle and scalar helpers and the pan hook. Most tests run tables
 * of named cases, with SCOPED_TRACE putting the case name into a failure message. Beyond ordinary
 * results they pin down edge behaviour: zero or reversed intervals, crossed bounds, NaN, null
 * poses, degenerate vectors, and what is written to output arguments when a function returns
 * false. The functions take what they need as arguments, apart from the pan hook, which is shared
 * state and has to be uninstalled again.
 */
#include "VireoYMR/Core/Math/CameraMath.h"
#include "VireoYMR/Core/Math/PanHook.h"
#include "VireoYMR/Core/Math/Rect.h"

#include "support/VireoPoses.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace Vireo;

namespace {

// Looking along +y from the origin, 45 degrees to every side, so each extent is the view distance.
CameraPose squareView()
{
    CameraPose p = ymrtest::lookAt({0, 0, 0}, {0, 10, 0}, {0, 0, 1});
    // The tangent of 45 degrees is 1, so at the view distance of 10 each side extends 10 units.
    p.fovLeft = p.fovRight = p.fovTop = p.fovBottom = 45.0;
    return p;
}

// Pixel (0, 0) is the lower left corner. Directions are not normalised: they reach to the plane at
// the view distance, so the upper right corner gives (10, 10, 10). In a parallel projection the
// pixel offset goes into the origin instead.
TEST(RayThroughPixel, CornersCentreAndDegenerateViews)
{
    struct Case
    {
        const char* name;
        int x, y, width, height;
        double fovRight;
        bool zeroUp;
        int projection;
        Vector3 origin, direction;
    } cases[] = {
        {"lower left corner", 0, 0, 100, 50, 45, false, 0, {0, 0, 0}, {-10, 10, -10}},
        {"upper right corner", 100, 50, 100, 50, 45, false, 0, {0, 0, 0}, {10, 10, 10}},
        {"centre", 50, 25, 100, 50, 45, false, 0, {0, 0, 0}, {0, 10, 0}},
        {"asymmetric view: right edge on the axis", 100, 25, 100, 50, 0, false, 0, {0, 0, 0}, {0, 10, 0}},
        {"zero up: both screen axes vanish", 0, 0, 100, 50, 45, true, 0, {0, 0, 0}, {0, 10, 0}},
        {"parallel: origin moves, direction is the view",
         0,
         0,
         100,
         50,
         45,
         false,
         1,
         {-10, 0, -10},
         {0, 10, 0}},
        {"empty viewport aims at the centre", 7, 3, 0, 0, 45, false, 0, {0, 0, 0}, {0, 10, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CameraPose pose = squareView();
        // With a right angle of 0 the view spans only the left side, so the right edge falls on
        // the axis.
        pose.fovRight = c.fovRight;
        pose.projection = c.projection;
        if (c.zeroUp) {
            pose.up = Vector3();
        }
        Vector3 origin;
        Vector3 direction;
        RayThroughPixel(c.x, c.y, c.width, c.height, pose, origin, direction);
        EXPECT_VEC_NEAR(origin, c.origin, 1e-9);
        EXPECT_VEC_NEAR(direction, c.direction, 1e-9);
    }
}

// Eye and pivot are compared by squared distance: 3e-4 gives 9e-8 and passes, 4e-4 gives 1.6e-7
// and fails. Angles and extents have a small tolerance of their own, the first param differs even
// at 1e-9, and the flag is ignored.
TEST(PosesEqual, ToleranceOfEachFieldGroup)
{
    struct Case
    {
        const char* name;
        void (*change)(CameraPose&);
        bool equal;
    } cases[] = {
        {"unchanged", [](CameraPose&) {}, true},
        {"flag differs only", [](CameraPose& p) { p.poseFlag = 1; }, true},
        {"eye off by 3e-4 (squared 9e-8 below the tolerance)", [](CameraPose& p) { p.eye.x += 3e-4; }, true},
        {"eye off by 4e-4", [](CameraPose& p) { p.eye.x += 4e-4; }, false},
        {"pivot off by 4e-4", [](CameraPose& p) { p.pivot.z += 4e-4; }, false},
        {"angle off by 1e-7", [](CameraPose& p) { p.fovTop += 1e-7; }, true},
        {"extent off by 2e-7", [](CameraPose& p) { p.viewHeight += 2e-7; }, false},
        {"projection differs", [](CameraPose& p) { p.projection = 1; }, false},
        {"first param off by 1e-9", [](CameraPose& p) { p.params[0] += 1e-9; }, false},
        {"third param off by 1e-7", [](CameraPose& p) { p.params[2] += 1e-7; }, true},
    };
    const CameraPose base = ymrtest::lookAt({1, 2, 3}, {4, 5, 6});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CameraPose other = base;
        c.change(other);
        EXPECT_EQ(PosesEqual(&base, &other), c.equal);
        // Swapping the arguments must not change the answer.
        EXPECT_EQ(PosesEqual(&other, &base), c.equal);
    }
    EXPECT_FALSE(PosesEqual(&base, nullptr));
    // Two null poses do not count as equal either.
    EXPECT_FALSE(PosesEqual(nullptr, nullptr));
}

TEST(AlignUpVector, KeepsTheSideOfTheOldUpAndRefusesDegenerateFrames)
{
    // Looking down at 45 degrees with an up vector that leans forward.
    CameraPose pose = ymrtest::lookAt({0, 0, 10}, {0, 10, 0}, {0, 0.6, 0.8});
    // The view is (0, 10, -10), so the old up is not perpendicular to it. Taking the view's share
    // out of the z axis leaves (0, 0.5, 0.5), which normalises to the expected vector. The
    // reference's length of 2 has no influence on that direction.
    ASSERT_TRUE(AlignUpVector(pose, {0, 0, 2}));
    EXPECT_NEAR(pose.up.Dot(pose.View()), 0.0, 1e-12);
    EXPECT_VEC_NEAR(pose.up.Normalized(), Vector3(0, std::sqrt(0.5), std::sqrt(0.5)), 1e-12);

    pose.up = {0, -0.6, -0.8}; // the old up pointed away from the reference
    ASSERT_TRUE(AlignUpVector(pose, {0, 0, 1}));
    // The result keeps to the side of the old up, so it points away from the reference here.
    EXPECT_LT(pose.up.z, 0.0);

    struct Case
    {
        const char* name;
        CameraPose pose;
        Vector3 reference;
    } refused[] = {
        {"reference along the view", ymrtest::lookAt({0, 0, 0}, {0, 10, 0}, {0, 0.6, 0.8}), {0, 1, 0}},
        {"horizontal view, vertical reference",
         ymrtest::lookAt({0, 0, 0}, {0, 10, 0}, {0, 0.6, 0.8}),
         {0, 0, 1}},
        {"up already along the reference", ymrtest::lookAt({0, 0, 10}, {0, 10, 0}, {0, 0, 1}), {0, 0, 1}},
    };
    for (const Case& c : refused) {
        SCOPED_TRACE(c.name);
        CameraPose p = c.pose;
        EXPECT_FALSE(AlignUpVector(p, c.reference));
        // A refusal must leave the up vector exactly as it was, hence the tolerance of 0.
        EXPECT_VEC_NEAR(p.up, c.pose.up, 0.0);
    }
}

// Edges and vertices count as hits. The distance t is measured in lengths of the direction vector:
// from height 1 along (0, 0, -2) it is 0.5.
TEST(IntersectTriangle, HitsOnEdgesAndVerticesMissesParallelAndBehind)
{
    const Vector3 v0(0, 0, 0), v1(1, 0, 0), v2(0, 1, 0);
    struct Case
    {
        const char* name;
        Vector3 origin, direction;
        bool hit;
        double t; // expected t; NAN: left untouched
    } cases[] = {
        {"inside", {0.25, 0.25, 1}, {0, 0, -1}, true, 1.0},
        {"on the hypotenuse", {0.5, 0.5, 2}, {0, 0, -1}, true, 2.0},
        {"on a vertex", {0, 0, 1}, {0, 0, -1}, true, 1.0},
        {"on the edge v0-v1", {0.5, 0, 1}, {0, 0, -2}, true, 0.5},
        {"beside: plane distance still written", {0.6, 0.6, 1}, {0, 0, -1}, false, 1.0},
        {"behind the origin", {0.25, 0.25, -1}, {0, 0, -1}, false, -1.0},
        {"parallel to the plane", {0.25, 0.25, 1}, {1, 0, 0}, false, NAN},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A marker value: a parallel ray must leave it untouched, while a miss beside or behind
        // the triangle overwrites it. Callers therefore cannot tell a hit from t alone.
        double t = 42.0;
        EXPECT_EQ(IntersectTriangle(Ray{c.origin, c.direction}, v0, v1, v2, t), c.hit);
        EXPECT_DOUBLE_EQ(t, std::isnan(c.t) ? 42.0 : c.t);
    }
}

TEST(IntersectQuad, EitherHalfHitsAndTheNearerWrittenDistanceWins)
{
    const Vector3 a(0, 0, 0), b(1, 0, 0), c(1, 1, 0), d(0, 1, 0);
    double t = 0.0;
    // This point and the next one lie on opposite sides of the diagonal from a to c, so each half
    // gets its own hit.
    EXPECT_TRUE(IntersectQuad(Ray{{0.8, 0.2, 3}, {0, 0, -1}}, a, b, c, d, t));
    EXPECT_DOUBLE_EQ(t, 3.0);
    EXPECT_TRUE(IntersectQuad(Ray{{0.2, 0.8, 2}, {0, 0, -1}}, a, b, c, d, t)) << "second half";
    EXPECT_DOUBLE_EQ(t, 2.0);
    EXPECT_FALSE(IntersectQuad(Ray{{2, 2, 5}, {0, 0, -1}}, a, b, c, d, t));
    EXPECT_DOUBLE_EQ(t, 5.0) << "both halves got past their determinant and wrote their plane distance";
    EXPECT_FALSE(IntersectQuad(Ray{{2, 2, 5}, {1, 0, 0}}, a, b, c, d, t));
    // A parallel ray gives neither half a distance, so t ends at the maximum and the earlier 5.0
    // does not survive.
    EXPECT_DOUBLE_EQ(t, kMaxDouble);
}

TEST(Rect, ToUnitWritesOutsideToo)
{
    // The arguments are the centre and the half sizes, so x runs from 5 to 15 and y from 16 to 24.
    const Rect r(10, 20, 5, 4);
    Point2D u;
    EXPECT_FALSE(r.ToUnit({15, 20}, u)) << "the right edge is outside";
    EXPECT_DOUBLE_EQ(u.x, 1.0);
    // (15 - 10) / 5 = 1 and (20 - 20) / 4 = 0; the values are written although the point is
    // outside.
    EXPECT_DOUBLE_EQ(u.y, 0.0);
    EXPECT_TRUE(r.ToUnit({5, 16}, u)) << "the lower edges are inside";
    EXPECT_DOUBLE_EQ(u.x, -1.0);
    EXPECT_DOUBLE_EQ(u.y, -1.0);
    EXPECT_FALSE(Rect(0, 0, 0, 0).ToUnit({0, 0}, u));
    EXPECT_EQ(u.x, 0.0) << "a zero rectangle maps its centre to 0, not NaN";
}

TEST(Rect, QuadVerticesRunAroundTheCornersAndContainsExcludesTheMaximumEdges)
{
    const Rect r(Point2D(10, 20), Point2D(4, 2));
    float v[12];
    r.QuadVertices(0.5f, v);
    // Three floats per corner, x, y and the given depth: centre (10, 20) with half sizes 4 and 2
    // spans x from 6 to 14 and y from 18 to 22, starting at the minimum corner and going up the
    // left side first.
    const float expected[12] = {6, 18, 0.5f, 6, 22, 0.5f, 14, 22, 0.5f, 14, 18, 0.5f};
    for (int i = 0; i < 12; ++i) {
        EXPECT_EQ(v[i], expected[i]) << i;
    }
    EXPECT_TRUE(r.Contains({6, 18}));
    EXPECT_FALSE(r.Contains({14, 20}));
    // Minimum edges belong to the rectangle and maximum edges do not, so of two rectangles sharing
    // an edge only one contains a point on it.
    EXPECT_FALSE(r.Contains({10, 22}));
}

TEST(Easing, ClampNormalisedParameterAndSmoothstep)
{
    EXPECT_EQ(Clamp(5, 0, 1), 1.0);
    EXPECT_EQ(Clamp(-5, 0, 1), 0.0);
    // NaN becomes the lower bound and does not spread into later arithmetic.
    EXPECT_EQ(Clamp(std::nan(""), 0, 1), 0.0);
    EXPECT_EQ(Clamp(0.5, 1, 0), 1.0) << "crossed bounds: the lower one wins";
    EXPECT_DOUBLE_EQ(NormalizedParameter(2, 4, 3), 0.5);
    EXPECT_DOUBLE_EQ(Smoothstep(2, 4, 3), 0.5);
    // 3 * 0.25^2 - 2 * 0.25^3 = 0.1875 - 0.03125 = 0.15625.
    EXPECT_DOUBLE_EQ(Smoothstep(0, 1, 0.25), 0.15625);
    // An empty interval is a step, never a division by zero.
    EXPECT_EQ(Smoothstep(2, 2, 1.9), 0.0);
    EXPECT_EQ(Smoothstep(2, 2, 2.0), 1.0);
    // A reversed interval is no step: it runs from a down to b.
    EXPECT_DOUBLE_EQ(NormalizedParameter(3, 2, 2.5), 0.5);
    // (2.75 - 3) / (2 - 3) = 0.25; both differences are negative, so the parameter still runs from
    // 0 at a to 1 at b.
    EXPECT_DOUBLE_EQ(NormalizedParameter(3, 2, 2.75), 0.25);
    EXPECT_EQ(NormalizedParameter(3, 2, 1.0), 1.0);
    EXPECT_EQ(NormalizedParameter(3, 2, 4.0), 0.0);
    EXPECT_DOUBLE_EQ(Smoothstep(3, 2, 2.5), 0.5);
    EXPECT_DOUBLE_EQ(Smoothstep(4, 0, 3), 0.15625);
    // The first vector holds one weight per component: the middle one is 2 + 0.5 * (6 - 2) = 4.
    EXPECT_VEC_NEAR(Lerp(Vector3(0, 0.5, 1), Vector3(1, 2, 3), Vector3(5, 6, 7)), Vector3(1, 4, 7), 0.0);
}

// The two clamp forms agree, NaN included, as long as the bounds are in order. With crossed bounds
// Clamp returns the lower bound and ClampMinMax the upper one.
TEST(Scalars, SecondClampFormAndArithmeticHelpers)
{
    struct Case
    {
        const char* name;
        double v, lo, hi, first, second;
    } cases[] = {
        {"inside", 0.5, 0, 1, 0.5, 0.5},
        {"below", -5, 0, 1, 0, 0},
        {"above", 5, 0, 1, 1, 1},
        {"on the lower bound", 0, 0, 1, 0, 0},
        {"on the upper bound", 1, 0, 1, 1, 1},
        {"crossed bounds", 0.5, 1, 0, 1, 0},
        {"crossed bounds, v below both", -3, 1, 0, 1, 0},
        {"not a number", std::nan(""), 0, 1, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Clamp(c.v, c.lo, c.hi), c.first);
        EXPECT_EQ(ClampMinMax(c.v, c.lo, c.hi), c.second);
    }
    EXPECT_EQ(Square(-3.0), 9.0);
    EXPECT_EQ(Reciprocal(4.0), 0.25);
    EXPECT_EQ(Reciprocal(-0.5), -2.0);
    // Zero is not caught: IEEE division gives infinity, and the root of a negative number below
    // gives NaN, so callers must expect both.
    EXPECT_TRUE(std::isinf(Reciprocal(0.0)));
    EXPECT_EQ(ReciprocalSqrt(16.0), 0.25);
    EXPECT_TRUE(std::isnan(ReciprocalSqrt(-1.0)));
    EXPECT_EQ(Abs(-2.5), 2.5);
    EXPECT_EQ(Abs(2.5), 2.5);
    // Compares the sign bit because -0.0 == 0.0 holds, so a plain comparison would miss a negative
    // zero.
    EXPECT_EQ(std::signbit(Abs(-0.0)), false);
}

TEST(PanHook, AdjustsPanAmountsOnlyWhileInstalled)
{
    struct Halve : PanHook
    {
        void AdjustPan(const CameraPose*, int width, int, double* x, double* y) override
        {
            seenWidth = width;
            *x *= 0.5;
            *y = 0.0;
        }
        int seenWidth = 0;
    } hook;
    double x = 1.0;
    double y = 1.0;
    // With no hook installed the call leaves both amounts alone.
    CallPanHook(nullptr, 640, 480, &x, &y);
    EXPECT_EQ(x, 1.0);
    SetPanHook(&hook);
    CallPanHook(nullptr, 640, 480, &x, &y);
    // The installed hook is a local object, so it is removed before it goes out of scope;
    // otherwise later calls would use a dangling pointer.
    SetPanHook(nullptr);
    EXPECT_EQ(x, 0.5);
    EXPECT_EQ(y, 0.0);
    EXPECT_EQ(hook.seenWidth, 640);
}

} // namespace
