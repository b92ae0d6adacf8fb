/*
 * The tests run the renderer's shared logic on a recording subclass that notes backend calls
 * instead of drawing. Textures and icons are counted by user; textures load and unload, and icons
 * are released, only when the resources are updated. Picking starts with a ray that replaces the
 * previous result, after which batches of quads compete for the nearest hit. Cursor changes go
 * through at once unless held, and then the last one is applied on release.
 */
#include "VireoYMR/Core/Render/Renderer.h"

#include "support/RecordingRenderer.h"
#include "support/VireoPoses.h"

#include <gtest/gtest.h>

using namespace Vireo;
using ymrtest::RecordingRenderer;

namespace {

TEST(Renderer, TexturesLoadAndUnloadInBatchesByUseCount)
{
    RecordingRenderer r;
    r.AcquireTexture(5);
    r.AcquireTexture(5);
    r.AcquireTexture(Renderer::kNoTexture);
    EXPECT_TRUE(r.calls.empty()) << "nothing loads before the update";
    r.UpdateResources();
    EXPECT_EQ(r.calls, (std::vector<std::string>{"LoadTexture(5)"}));
    EXPECT_TRUE(r.IsTextureLoaded(5));
    r.ReleaseTexture(5);
    r.UpdateResources();
    EXPECT_EQ(r.count("UnloadTexture(5)"), 0) << "one user is left";
    r.ReleaseTexture(5);
    // This release has no user left to match. If the count went negative, a later acquire would
    // only bring it back to 0 and the texture would not load.
    r.ReleaseTexture(5); // never below 0
    EXPECT_EQ(r.TextureUseCount(5), 0);
    r.UpdateResources();
    EXPECT_EQ(r.count("UnloadTexture(5)"), 1);

    r.calls.clear();
    r.AcquireTexture(7);
    r.ReleaseTexture(7);
    r.ReleaseTexture(8); // never acquired
    r.UpdateResources();
    EXPECT_TRUE(r.calls.empty()) << "acquired and released between two updates: neither loaded nor unloaded";
}

TEST(Renderer, IconsComeFromTheirIdFamilyAndLiveUntilTheUpdateAfterTheLastRelease)
{
    // The ids sit mostly at the edges of their ranges, where a shifted limit would show: 28 is
    // still made by A and 29 already by C. One family can cover separate ranges, as 39 and 106
    // both go to C.
    struct Case
    {
        int id;
        const char* creation; // null: no icon
    } cases[] = {
        {0, "CreateIconA(icon0.png)"},
        {28, "CreateIconA(icon28.png)"},
        {29, "CreateIconC(icon29.png)"},
        {39, "CreateIconC(icon39.png)"},
        {40, "CreateIconD(icon40.png)"},
        {43, "CreateIconD(icon43.png)"},
        {44, nullptr},
        {48, "CreateIconB(icon48.png)"},
        {59, "CreateIconE(icon59.png)"},
        {67, "CreateIconE(icon67.png)"},
        {106, "CreateIconC(icon106.png)"},
        {108, nullptr},
        {Renderer::kNoIcon, nullptr},
        {-1, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        // A fresh renderer for each id keeps the recorded calls down to a single creation.
        RecordingRenderer r;
        Icon2D* icon = r.AcquireIcon(c.id);
        if (!c.creation) {
            EXPECT_EQ(icon, nullptr);
            EXPECT_TRUE(r.calls.empty());
            EXPECT_EQ(r.IconUseCount(c.id), 0);
            continue;
        }
        ASSERT_NE(icon, nullptr);
        EXPECT_EQ(r.calls, (std::vector<std::string>{c.creation}));
    }

    RecordingRenderer r;
    Icon2D* first = r.AcquireIcon(3);
    EXPECT_EQ(r.AcquireIcon(3), first) << "shared";
    // Two users share the icon, so the first release must not free it, even after an update. The
    // second makes it due, and the update then releases it.
    r.ReleaseIconId(3);
    r.UpdateResources();
    EXPECT_EQ(r.count("ReleaseIcon"), 0);
    r.ReleaseIconId(3);
    r.UpdateResources();
    EXPECT_EQ(r.count("ReleaseIcon"), 1);
    EXPECT_TRUE(r.live.empty());
    EXPECT_NE(r.AcquireIcon(3), nullptr);
    EXPECT_EQ(r.count("CreateIconA(icon3.png)"), 2) << "made anew";

    // A failed creation must leave no count behind, or the next acquire would take the icon as
    // present and not try again.
    RecordingRenderer failing;
    failing.failIcons = true;
    EXPECT_EQ(failing.AcquireIcon(3), nullptr);
    EXPECT_EQ(failing.IconUseCount(3), 0) << "a failed creation is not recorded";
    failing.failIcons = false;
    EXPECT_NE(failing.AcquireIcon(3), nullptr);
}

// Quads facing +z at the given depth, as float vertices.
std::vector<float> quadAt(float z, float x0 = 0, float x1 = 10)
{
    return {x0, 0, z, x1, 0, z, x1, 10, z, x0, 10, z};
}

TEST(Renderer, PicksTheNearestQuadAndTheFirstOfEquals)
{
    RecordingRenderer r;
    const CameraPose pose = ymrtest::lookAt({0, 0, 0}, {0, 10, 0});
    ASSERT_TRUE(r.BeginPick({5, 5}, Rect(), pose, 0));
    EXPECT_VEC_NEAR(r.GetPickRay().origin, Vector3(5, 5, -1), 0.0);
    // The ray starts at z = -1, so the quads lie 9, 4 and 7 units away. The three surplus vertices
    // at z = 1 would be nearest, which shows that they are left out.
    const std::vector<float> far = quadAt(8);
    const std::vector<float> near = quadAt(3);
    std::vector<float> sevenVertices = quadAt(6);
    sevenVertices.insert(sevenVertices.end(), {5, 5, 1, 5, 5, 1, 5, 5, 1}); // an incomplete quad is ignored
    EXPECT_TRUE(r.PickQuads(4, far.data(), 1));
    EXPECT_TRUE(r.PickQuads(7, sevenVertices.data(), 2));
    EXPECT_EQ(r.GetPickedId(), 2);
    EXPECT_TRUE(r.PickQuads(4, near.data(), 3));
    EXPECT_TRUE(r.PickQuads(4, near.data(), 4));
    EXPECT_EQ(r.GetPickedId(), 3) << "an equal distance keeps the first";
    // Having nothing to test is not an error: the call still returns true and the earlier result
    // stands.
    EXPECT_TRUE(r.PickQuads(3, near.data(), 5));
    EXPECT_EQ(r.GetPickedId(), 3) << "fewer than four vertices test nothing";

    EXPECT_FALSE(r.BeginPick({5, 5}, Rect(), pose, 2));
    EXPECT_EQ(r.GetPickedId(), -1) << "the previous result is cleared even for an unknown mode";
}

TEST(Renderer, ViewPickCastsFromTheEyeSymmetrically)
{
    RecordingRenderer r;
    CameraPose pose = ymrtest::lookAt({0, 0, 0}, {0, 10, 0});
    // The right edge lies at the full half angle of 45 degrees, where the sideways offset equals
    // the forward one, giving the direction (1, 1, 0). With the right side's own 10 degrees the
    // ray would be much steeper.
    pose.fovLeft = 45;
    pose.fovRight = 10; // the larger side sizes both
    const Rect viewport(50, 25, 50, 25);
    ASSERT_TRUE(r.BeginPick({50, 25}, viewport, pose, 1));
    EXPECT_VEC_NEAR(r.GetPickRay().direction, Vector3(0, 1, 0), 1e-12);
    ASSERT_TRUE(r.BeginPick({100, 25}, viewport, pose, 1));
    EXPECT_VEC_NEAR(r.GetPickRay().direction, Vector3(1, 1, 0).Normalized(), 1e-12)
        << "the right edge lies at the larger angle, 45 degrees";
}

TEST(Renderer, HeldCursorChangesCollapseIntoOne)
{
    struct Case
    {
        const char* name;
        std::vector<int> whileHeld;
        std::vector<int> applied;
    } cases[] = {
        {"back to the shape in force", {3, Renderer::kDefaultCursor}, {}},
        {"nothing asked for", {}, {}},
        {"the last of a burst", {3, 4, 5}, {5}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RecordingRenderer r;
        r.HoldCursor(true);
        for (int shape : c.whileHeld) {
            // False means that the shape was noted but not applied. Releasing the hold compares
            // the last one with the shape in force, so a burst that ends where it began applies
            // nothing.
            EXPECT_FALSE(r.SetCursor(shape));
        }
        EXPECT_TRUE(r.appliedCursors.empty());
        r.HoldCursor(false);
        EXPECT_EQ(r.appliedCursors, c.applied);
        EXPECT_FALSE(r.IsCursorHeld());
    }
    RecordingRenderer r;
    EXPECT_TRUE(r.SetCursor(9));
    EXPECT_EQ(r.GetCursor(), 9);
    EXPECT_EQ(r.appliedCursors, std::vector<int>{9});
}

} // namespace
