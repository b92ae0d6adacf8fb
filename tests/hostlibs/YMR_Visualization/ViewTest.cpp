/*
 * Checks the view and its graphics context from outside: the animation pause count, the height
 * found under a point, the picture drawn for a camera, and how a sky path becomes absolute. The
 * elevation and picture tests build a small scene of indexed triangles by hand, give it a
 * coordinate system and hand it to a context with setScene before asking anything of it. The
 * context's lookup takes a point in place and overwrites its height, so expected values follow
 * from the few corner positions.
 */
#include "YMR_Core/GlobeMath.h"
#include "YMR_Core/GlobeTransforms.h"
#include "YMR_Framework/KvoApplication.h"
#include "YMR_Framework/KvoView.h"
#include "YMR_Visualization/RGXView.h"

#include <QImage>

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace {

// A square of ground from (0, 0) to (100, 100), sloping up along x: z = 10 + x / 10.
kvo::RGXScene::Mesh slopedGround()
{
    kvo::RGXScene::Mesh ground;
    // Elevation lookups count meshes with this flag; without it the slope would be passed over as
    // the roof in the test below is.
    ground.ground = true;
    ground.positions = {{{0, 0, 10}}, {{100, 0, 20}}, {{100, 100, 20}}, {{0, 100, 10}}};
    ground.indices = {0, 1, 2, 0, 2, 3};
    return ground;
}

// The count is held at 1 while four threads add and remove balanced pairs, so it ends at 1
// whatever their interleaving; a lost update would leave another number. The last unpause, from 1
// to 0, is the one that returns true.
TEST(RGXViewTest, PausesAreCountedAcrossThreads)
{
    kvo::RGXView view;
    // An unpause with nothing paused returns false and must leave the count at 0; at -1, the pause
    // below would not pause anything.
    EXPECT_FALSE(view.unpauseAnimation());
    view.pauseAnimation();
    std::vector<std::thread> threads;
    for (int i = 0; i < 4; ++i) {
        threads.emplace_back([&view] {
            for (int k = 0; k < 2000; ++k) {
                view.pauseAnimation();
                view.unpauseAnimation();
            }
        });
    }
    for (std::thread& t : threads) {
        t.join();
    }
    EXPECT_TRUE(view.isAnimationPaused());
    EXPECT_TRUE(view.unpauseAnimation());
    EXPECT_FALSE(view.isAnimationPaused());
    EXPECT_FALSE(view.unpauseAnimation());
    EXPECT_EQ(view.animationPauseCount(), 0);
}

TEST(RGXViewTest, ElevationIsTheTopOfTheGroundUnderThePoint)
{
    kvo::RGXGraphicsContext context;
    double none[3] = {1, 2, 3};
    // No scene has been set yet, so the lookup has to report a miss.
    EXPECT_FALSE(context.FindElevationECEF(none));

    auto scene = std::make_shared<kvo::RGXScene>();
    scene->coordSys = kvo::SRSCoordSys::Create(L"XY-M");
    scene->meshes.push_back(slopedGround());
    // A roof over part of the ground is no ground.
    kvo::RGXScene::Mesh roof;
    roof.positions = {{{0, 0, 50}}, {{50, 0, 50}}, {{50, 50, 50}}};
    roof.indices = {0, 1, 2};
    scene->meshes.push_back(roof);
    context.setScene(scene);

    // The slope gives 10 + 25 / 10 = 12.5 at (25, 10), a point that also lies under the roof at
    // 50. The corner (100, 100) and the edge point (0, 50) still count as ground, while x = 101 is
    // a miss and keeps the 999 it came with.
    struct Case
    {
        double x, y;
        bool found;
        double z;
    } cases[] = {{25, 10, true, 12.5}, {100, 100, true, 20}, {0, 50, true, 10}, {101, 50, false, 999}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.x << ", " << c.y);
        double p[3] = {c.x, c.y, 999};
        EXPECT_EQ(context.FindElevationECEF(p), c.found);
        EXPECT_DOUBLE_EQ(p[0], c.x);
        EXPECT_DOUBLE_EQ(p[1], c.y);
        EXPECT_NEAR(p[2], c.z, 1e-9);
    }
}

TEST(RGXViewTest, ElevationOfAGeoreferencedGroundIsTheHeightAboveTheEllipsoid)
{
    auto scene = std::make_shared<kvo::RGXScene>();
    scene->coordSys = kvo::SRSCoordSys::Create(L"UTM84-32N");
    kvo::RGXScene::Mesh ground;
    ground.ground = true;
    ground.positions = {
        {{499000, 1000, 50}}, {{501000, 1000, 50}}, {{501000, 3000, 50}}, {{499000, 3000, 50}}};
    ground.indices = {0, 1, 2, 0, 2, 3};
    scene->meshes.push_back(ground);
    kvo::RGXGraphicsContext context;
    context.setScene(scene);

    double p[3] = {500000, 2000, 0};
    // The point starts at height 0, 50 m below the ground, so the 50 read back at the end must
    // come from the lookup and not from the input.
    ASSERT_TRUE(kvo::GlobeTransforms::CreateTransformToGeocentric(scene->coordSys)->Transform(p));
    ASSERT_TRUE(context.FindElevationECEF(p));
    kvo::GlobeMath::Geocentric2LL(p);
    EXPECT_NEAR(p[0], 9.0, 1e-6); // zone 32's central meridian
    EXPECT_NEAR(p[2], 50.0, 1e-3);
}

// Looking straight down from 100 m on a 20 m red square, with a field of view of 45 degrees: the
// square covers the middle quarter of the picture, the sky the rest.
TEST(RGXViewTest, ScreenShotDrawsTheSceneFromTheCamera)
{
    auto scene = std::make_shared<kvo::RGXScene>();
    scene->coordSys = kvo::SRSCoordSys::Create(L"XY-M");
    kvo::RGXScene::Mesh square;
    square.ground = true;
    square.color = {{220, 30, 30, 255}};
    square.positions = {{{-10, -10, 0}}, {{10, -10, 0}}, {{10, 10, 0}}, {{-10, 10, 0}}};
    square.indices = {0, 1, 2, 0, 2, 3};
    scene->meshes.push_back(square);
    kvo::RGXView view;
    kvo::RGXGraphicsContext& context = *view.graphicsContext();
    context.setScene(scene);
    // The view runs along z, so the up direction has to be another axis, here y. At 100 m, 45
    // degrees span 2 * 100 * tan(22.5°), about 83 m, of which the 20 m square takes roughly 0.24.
    const double eye[3] = {0, 0, 100}, target[3] = {0, 0, 0}, north[3] = {0, 1, 0};
    context.camera().setViewPoint(eye, target, north);

    const QImage shot = context.screenShot(64, 48);
    ASSERT_EQ(shot.size(), QSize(64, 48));
    EXPECT_FALSE(shot.hasAlphaChannel());
    const QRgb centre = shot.pixel(32, 24), corner = shot.pixel(1, 1);
    // Bounds instead of the exact 220, 30, 30 leave room for shading.
    EXPECT_GT(qRed(centre), 100);
    EXPECT_LT(qGreen(centre), 40);
    EXPECT_GT(qBlue(corner), qRed(corner)) << "sky where there is no content";

    // Another camera, given for the picture only: looking away, nothing but sky.
    kvo::RGXCamera away;
    // This view is level, along y, so z can serve as up again. Comparing with the corner pixel of
    // the first shot relies on the sky having one colour throughout.
    const double up[3] = {0, 0, 1}, far[3] = {0, 1000, 100};
    away.setViewPoint(eye, far, up);
    EXPECT_EQ(context.screenShot(8, 8, &away).pixel(4, 4), corner);
    EXPECT_EQ(shot.pixel(32, 24), context.screenShot(64, 48).pixel(32, 24))
        << "the view's camera is unchanged";

    // A side of 0 or of 16385 pixels gives a null image instead of a picture.
    EXPECT_TRUE(context.screenShot(0, 10).isNull());
    EXPECT_TRUE(context.screenShot(10, 16385).isNull());
    kvo::RGXCamera nowhere;
    // Eye and target coincide, which leaves no viewing direction to draw along.
    nowhere.setViewPoint(eye, eye, up);
    EXPECT_TRUE(context.screenShot(8, 8, &nowhere).isNull());
}

TEST(KvoViewTest, RelativeSkyPathIsTakenFromTheResourceFolder)
{
    kvo::KvoApplication app;
    app.SetResourceFolder(QStringLiteral("/opt/ymr/resources/"));
    kvo::KvoView view;
    // An unset path stays empty and does not turn into the resource folder itself.
    EXPECT_EQ(view.getAbsoluteSkyPath(), L"");
    // Joining the folder also removes the "./" step, whereas the absolute path further down comes
    // back as it was given.
    view.setSkyPath(L"skies/./clear.dds");
    EXPECT_EQ(view.getAbsoluteSkyPath(), L"/opt/ymr/resources/skies/clear.dds");
    view.setSkyPath(L"/data/sky.dds");
    EXPECT_EQ(view.getAbsoluteSkyPath(), L"/data/sky.dds");
}

} // namespace
