/*
 * Checks orbiting about the pivot, with and without snapping to the 26 directions of a cube. The
 * helpers for choosing a direction, measuring a signed angle and computing one snapped step are
 * tested alone first, then whole drags show them working together. A drag across the full viewport
 * turns by 5 rad, and snapping speeds up, slows down or holds that turn near a direction.
 */
#include "VireoYMR/Core/Navigation/OrbitOperation.h"

#include "NavigationTestSupport.h"

#include <cmath>
#include <set>
#include <tuple>

using namespace Vireo;

namespace {

using ymrtest::NavigationTest;
using ymrtest::turned;

// Runs the base set-up first, since that places the camera, and then aligns the second snapping
// frame with the host's world.
class OrbitTest : public NavigationTest
{
protected:
    void SetUp() override
    {
        NavigationTest::SetUp();
        // The snapping frame agrees with the host's world: z up, x front.
        host.params.frameBUp = {0, 0, 1};
        host.params.frameBFront = {1, 0, 0};
    }
};

TEST_F(OrbitTest, TwentySixSnapDirectionsOfTheCube)
{
    OrbitOperation orbit;
    orbit.Begin(0, 0, &host);
    // An ordered set drops duplicates, so its size of 26 proves that the directions differ.
    std::set<std::tuple<double, double, double>> distinct;
    int faces = 0, edges = 0, corners = 0;
    for (int i = 0; i < OrbitOperation::kSnapDirectionCount; ++i) {
        const Vector3& d = orbit.SnapDirection(i);
        distinct.insert({d.x, d.y, d.z});
        // Components are -1, 0 or 1 and not normalised: 27 combinations less the zero vector. One,
        // two or three non-zero components give a squared length of 1, 2 or 3.
        const double l2 = d.LengthSquared();
        faces += std::fabs(l2 - 1) < 1e-12 ? 1 : 0;
        edges += std::fabs(l2 - 2) < 1e-12 ? 1 : 0;
        corners += std::fabs(l2 - 3) < 1e-12 ? 1 : 0;
        EXPECT_EQ(i < 6, std::fabs(l2 - 1) < 1e-12) << "faces come first";
    }
    EXPECT_EQ(distinct.size(), 26u);
    EXPECT_EQ(faces, 6);
    EXPECT_EQ(edges, 12);
    EXPECT_EQ(corners, 8);
    // Entries point to the eye, so the view along the front axis +x is the -x entry.
    EXPECT_VEC_NEAR(orbit.SnapDirection(0), Vector3(-1, 0, 0), 0.0);

    host.params.useFrameB = false; // the first frame: y up
    orbit.Begin(0, 0, &host);
    EXPECT_VEC_NEAR(orbit.NearestSnapDirection({0, -1, 0}, true), Vector3(0, 1, 0), 0.0)
        << "entries point to the eye: looking down -y is the +y entry";
    EXPECT_VEC_NEAR(orbit.NearestSnapDirection(Vector3(-1, -1, -1).Normalized(), false), Vector3(1, 1, 1),
                    1e-12);
}

TEST_F(OrbitTest, SnapDetentLandsHoldsAndReleases)
{
    OrbitOperation orbit;
    orbit.Begin(0, 0, &host);
    // 0.1 rad from the direction lies in the inner core (under half of 15 degrees): 0.05 × 5 × 2.
    EXPECT_EQ(orbit.SnapStep(0, 0.1, 0.05), 0.1) << "lands exactly on the direction";
    EXPECT_TRUE(orbit.IsYawSnapped());
    EXPECT_EQ(orbit.SnapStep(0, 0.0, 0.02), 0.0);
    EXPECT_EQ(orbit.SnapStep(0, 0.0, 0.02), 0.0) << "0.04 accumulated stays within the release";
    // The held input reaches 0.02 + 0.02 + 0.01 = 0.05 and passes the release at 0.045. Only the
    // excess 0.005 turns the view, at the inner core's slower rate: 0.0125.
    EXPECT_NEAR(orbit.SnapStep(0, 0.0, 0.01), (0.05 - 0.045) * 5.0 / 2.0, 1e-12);
    EXPECT_FALSE(orbit.IsYawSnapped());

    struct Case
    {
        const char* name;
        // Input with the sign of the offset moves towards the direction. The zone ends at 15
        // degrees (0.262 rad) and its core at 7.5 degrees (0.131 rad), so 0.2 lies in the outer
        // ring and 0.05 in the core.
        double offset, input, result;
    } cases[] = {
        {"outside the zone: plain speed", 0.5, 0.01, 0.05},
        {"outer ring towards: faster", 0.2, 0.001, 0.005 * 1.5},
        {"outer ring away: slower", 0.2, -0.001, -0.005 / 1.5},
        {"inner core away: slower still", 0.05, -0.001, -0.005 / 2.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_NEAR(orbit.SnapStep(1, c.offset, c.input), c.result, 1e-15);
        // These steps are all shorter than the offset, so none reaches the direction and snaps.
        EXPECT_FALSE(orbit.IsPitchSnapped());
    }
}

TEST_F(OrbitTest, SignedAngleOfParallelPerpendicularAndOppositeVectors)
{
    OrbitOperation orbit;
    // Has length 2 so that the normalising in place can be seen below; it must be a variable
    // because SignedAngle changes it.
    Vector3 up(0, 0, 2);
    EXPECT_EQ(orbit.SignedAngle({1, 0, 0}, {3, 0, 0}, up), 0.0);
    EXPECT_EQ(orbit.SignedAngle({1, 0, 0}, {-2, 0, 0}, up), kPi);
    const double quarter = orbit.SignedAngle({1, 0, 0}, {0, 1, 0}, up);
    EXPECT_VEC_NEAR(up, Vector3(0, 0, 1), 0.0) << "the reference is normalised in place";
    EXPECT_NEAR(std::fabs(quarter), kPi / 2, 1e-12);
    EXPECT_NEAR(orbit.SignedAngle({0, 1, 0}, {1, 0, 0}, up), -quarter, 1e-12);
    const double third = orbit.SignedAngle({1, 0, 0}, {std::cos(1.0), std::sin(1.0), 0}, up);
    EXPECT_NEAR(std::fabs(third), 1.0, 1e-12);
    // Turning by the signed angle brings the first vector onto the second.
    EXPECT_VEC_NEAR(turned({1, 0, 0}, {0, 0, 1}, third), Vector3(std::cos(1.0), std::sin(1.0), 0), 1e-12);
}

TEST_F(OrbitTest, TurntableTurnsAboutTheWorldUpAndFreezesWhenBothAxesAreOff)
{
    // A pivot off the line of sight tells a turn about the pivot from a turn about the target.
    host.camera.pivot = {1, 2, 0};
    const CameraPose after = drag(Operation::Orbit, {0, 0}, {{1024, 0}}); // a whole viewport: 5 rad
    const Vector3 up(0, 0, 1);
    EXPECT_VEC_NEAR(after.eye - host.camera.pivot, turned(host.camera.eye - host.camera.pivot, up, 5.0),
                    1e-9);
    EXPECT_VEC_NEAR(after.View(), turned(host.camera.View(), up, 5.0), 1e-9);

    host.params.orbitNoYaw = host.params.orbitNoPitch = true;
    const CameraPose frozen = drag(Operation::Orbit, {0, 0}, {{700, 300}});
    EXPECT_VEC_NEAR(frozen.eye, host.camera.eye, 1e-12);
    EXPECT_VEC_NEAR(frozen.target, host.camera.target, 1e-12);
    EXPECT_VEC_NEAR(frozen.up, host.camera.up, 1e-12);
}

TEST_F(OrbitTest, SnappingLandsExactlyOnACanonicalView)
{
    host.params.orbitSnap = true;
    // Looking at the pivot 0.05 rad off the -x face direction. 12 pixels turn 0.059 rad at plain
    // speed: towards the direction (twice as fast in its inner core) that passes it and lands on
    // it; away (half as fast) it moves off.
    const Vector3 pivot(0, 0, 0);
    host.camera = ymrtest::lookAt(turned({-10, 0, 0}, {0, 0, 1}, 0.05), pivot);
    bool landed = false;
    // Tries both ways, so the test does not depend on which pointer direction leads towards the
    // face.
    for (int dx : {-12, 12}) {
        const CameraPose after = drag(Operation::Orbit, {500, 300}, {{500 + dx, 300}});
        const Vector3 view = after.View().Normalized();
        if ((view - Vector3(1, 0, 0)).Length() < 1e-9) {
            landed = true;
        } else {
            // Away from the face the turn is halved to about 0.029 rad, ending about 0.079 rad
            // off. A view that had not moved would be just under 0.05 away and fail.
            EXPECT_GT((view - Vector3(1, 0, 0)).Length(), 0.05) << "turning away moves off, slowed";
        }
    }
    EXPECT_TRUE(landed);
}

TEST_F(OrbitTest, FreeOrbitTurnsAboutTheScreenAxes)
{
    host.params.keepUpright = false;
    // The first move has no offset and must change nothing. The second turns by 77 / 768 × 5,
    // about 0.501 rad.
    const CameraPose after = drag(Operation::Orbit, {0, 0}, {{0, 0}, {0, 77}}); // 0.1 viewport: 0.5 rad
    EXPECT_NEAR((after.eye - after.pivot).Length(), 10.0, 1e-9);
    EXPECT_NEAR(after.up.Dot(after.View()), 0.0, 1e-9);
    // The up vector started along z and pitches with the camera, so its angle to z is the whole
    // turn.
    EXPECT_NEAR(std::acos(after.up.Normalized().Dot({0, 0, 1})), 77.0 / 768 * 5.0, 1e-9);
}

} // namespace
