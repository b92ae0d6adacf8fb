// The scenario's opening view and decorations: default home camera, thumbnail, and the home,
// watermark and sky steps of the generation run, against a document with a view of a flat ground.

#include "ScenarioViewFixture.h"

#include "YMR_Core/GlobeMath.h"
#include "YMR_Core/MemoryImage.h"
#include "YMR_Raster/DDSFileUtil.h"
#include "YMR_Raster/ImageUtil.h"
#include "YMR_ViewerCore/Watermark.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QPixmap>

#include <cmath>
#include <limits>

#include <proj.h>

namespace {

using kvo::ScenarioTestAccess;

std::shared_ptr<kvo::GeometryBuffer> square(double x0, double y0, double x1, double y1)
{
    ymr::BBox2d b;
    b.min[0] = x0;
    b.min[1] = y0;
    b.max[0] = x1;
    b.max[1] = y1;
    return kvo::GeometryBuffer::FromBBox(b);
}

class ScenarioHomeExport : public ymrtest::ScenarioViewFixture
{
};

// In a local system the view's world is the model's own: by hand, corners (0, 0, 10) and
// (100, 100, 10) on the ground, diagonal sqrt(2) * 100.
TEST_F(ScenarioHomeExport, DefaultHomeLooksAtTheAreaFromAboveItsFarCorner)
{
    openDocument(L"XY-M");
    scenario.setRegion(square(0, 0, 100, 100));
    scenario.initDefaultHomePosition();
    ASSERT_TRUE(scenario.isHomePositionInitialized());
    const double d = std::sqrt(2.0) * 100.0;
    const ymr::Vec<3, double> eye = scenario.getCameraPosition(), at = scenario.getCameraLookAt();
    EXPECT_NEAR(eye[0], 100.0, 1e-9);
    EXPECT_NEAR(eye[1], 100.0, 1e-9);
    EXPECT_NEAR(eye[2], 10.0 + d, 1e-9);
    EXPECT_NEAR(at[0], 50.0, 1e-9);
    EXPECT_NEAR(at[1], 50.0, 1e-9);
    EXPECT_NEAR(at[2], 10.0, 1e-9);
}

// Geocentric WGS 84 to UTM zone 32N with ellipsoidal heights, by PROJ itself.
ymr::Vec<3, double> geocentricToUtm32(const ymr::Vec<3, double>& p)
{
    PJ_CONTEXT* ctx = proj_context_create();
    PJ* toGeographic = proj_create_crs_to_crs(ctx, "EPSG:4978", "EPSG:4979", nullptr);
    PJ* toUtm = proj_create_crs_to_crs(ctx, "EPSG:4326", "EPSG:32632", nullptr);
    PJ_COORD c = proj_coord(p[0], p[1], p[2], 0);
    c = proj_trans(toGeographic, PJ_FWD, c); // latitude, longitude, height
    const double height = c.v[2];
    c = proj_trans(toUtm, PJ_FWD, proj_coord(c.v[0], c.v[1], 0, 0));
    proj_destroy(toUtm);
    proj_destroy(toGeographic);
    proj_context_destroy(ctx);
    return {{{c.v[0], c.v[1], height}}};
}

// In UTM the view works in geocentric coordinates, whose axes are not east, north and up: the
// camera stands above the far corner and looks at the area's centre on the ground (before, the
// look-at lay hundreds of metres under the ground and off the centre).
TEST_F(ScenarioHomeExport, DefaultHomeOfAGeoreferencedModelLooksAtTheAreaOnTheGround)
{
    openDocument(L"UTM84-32N", 465250, 5247150, 400.0);
    scenario.setRegion(square(465000, 5247000, 465500, 5247300));
    scenario.initDefaultHomePosition();
    ASSERT_TRUE(scenario.isHomePositionInitialized());
    const ymr::Vec<3, double> eye = geocentricToUtm32(scenario.getCameraPosition());
    const ymr::Vec<3, double> at = geocentricToUtm32(scenario.getCameraLookAt());
    EXPECT_NEAR(at[0], 465250, 0.5);
    EXPECT_NEAR(at[1], 5247150, 0.5);
    EXPECT_NEAR(at[2], 400, 0.5) << "on the ground";
    // Above the far corner by the corners' distance (583 m, give or take the grid's scale).
    const double d = std::hypot(500.0, 300.0);
    EXPECT_NEAR(eye[0], 465500, 0.5);
    EXPECT_NEAR(eye[1], 5247300, 0.5);
    EXPECT_NEAR(eye[2], 400 + d, 1.0);
}

TEST_F(ScenarioHomeExport, WithoutAViewTheHomeStaysAsItWas)
{
    openDocument(L"XY-M");
    document->SetView(nullptr);
    scenario.setRegion(square(0, 0, 100, 100));
    scenario.setHomePosition({{{1, 2, 3}}}, {{{4, 5, 6}}});
    scenario.initDefaultHomePosition();
    EXPECT_EQ(scenario.getCameraPosition()[2], 3.0);
    EXPECT_EQ(scenario.getCameraLookAt()[0], 4.0);
    EXPECT_TRUE(log.contains(log4cplus::WARN_LOG_LEVEL,
                             "cannot initialize default home position without active document view."));
    EXPECT_EQ(kvo::Scenario::CreateHomePositionThumbnail(128, 128, nullptr), "");
}

// A home that the package's single precision cannot hold was written as null coordinates: the
// default home over the area goes in its place.
TEST_F(ScenarioHomeExport, AHomeOutsideThePackageFrameGivesWayToTheDefault)
{
    openDocument(L"XY-M");
    scenario.setRegion(square(0, 0, 100, 100));
    for (double far :
         {1e300, -std::numeric_limits<double>::infinity(), std::numeric_limits<double>::quiet_NaN()}) {
        SCOPED_TRACE(far);
        scenario.setHomePosition({{{far, 0, 0}}}, {{{0, 0, 0}}});
        ymrv::ScenarioInfo info;
        log.clear();
        ScenarioTestAccess::exportHomePosition(scenario, info, kvo::SRSCoordSys::Create(L"XY-M"),
                                               {{{0.0, 0.0, 0.0}}});
        EXPECT_NEAR(info.homePosition()[0], 100.0f, 1e-3);
        EXPECT_NEAR(info.homePosition()[2], 10.0f + std::sqrt(2.0f) * 100.0f, 1e-3);
        EXPECT_NEAR(info.homeLookAt()[1], 50.0f, 1e-3);
        EXPECT_TRUE(
            log.contains(log4cplus::WARN_LOG_LEVEL, "home position lies outside the package's frame"));
    }
}

TEST_F(ScenarioHomeExport, ThumbnailIsAnOpaquePngOfTheView)
{
    openDocument(L"XY-M");
    // Straight down onto the red ground from 100 m.
    const double eye[3] = {0, 0, 110}, target[3] = {0, 0, 10}, up[3] = {0, 1, 0};
    document->GetView()->graphicsContext()->camera().setViewPoint(eye, target, up);

    QPixmap pixmap;
    const std::string base64 = kvo::Scenario::CreateHomePositionThumbnail(128, 128, &pixmap);
    ASSERT_FALSE(base64.empty());
    const QByteArray png = QByteArray::fromBase64(QByteArray::fromStdString(base64));
    ASSERT_TRUE(png.startsWith("\x89PNG"));
    QImage decoded;
    ASSERT_TRUE(decoded.loadFromData(png, "PNG"));
    EXPECT_EQ(decoded.size(), QSize(128, 128));
    EXPECT_FALSE(decoded.hasAlphaChannel());
    const QRgb centre = decoded.pixel(64, 64);
    EXPECT_GT(qRed(centre), 2 * qGreen(centre)) << "the ground fills the picture";
    EXPECT_EQ(pixmap.toImage().convertToFormat(QImage::Format_RGB32),
              decoded.convertToFormat(QImage::Format_RGB32));

    EXPECT_EQ(kvo::Scenario::CreateHomePositionThumbnail(0, 128, nullptr), "");
}

// Zone 32's central meridian is 9 degrees east: a camera 100 m over the equator there stands
// at UTM (500000, 0, 100).
TEST_F(ScenarioHomeExport, HomeGoesIntoThePackageFrameRelativeToTheOrigin)
{
    openDocument(L"XY-M");
    double eye[3] = {9.0, 0.0, 100.0}, at[3] = {9.0, 0.0009, 0.0};
    kvo::GlobeMath::LL2Geocentric(eye);
    kvo::GlobeMath::LL2Geocentric(at);
    scenario.setHomePosition({{{eye[0], eye[1], eye[2]}}}, {{{at[0], at[1], at[2]}}});
    ymrv::ScenarioInfo info;
    ScenarioTestAccess::exportHomePosition(scenario, info, kvo::SRSCoordSys::Create(L"UTM84-32N"),
                                           {{{499000.0, -50.0, 20.0}}});
    EXPECT_NEAR(info.homePosition()[0], 1000.0f, 1e-3);
    EXPECT_NEAR(info.homePosition()[1], 50.0f, 1e-3);
    EXPECT_NEAR(info.homePosition()[2], 80.0f, 1e-3);
    EXPECT_NEAR(info.homeLookAt()[0], 1000.0f, 1e-3);
    EXPECT_GT(info.homeLookAt()[1], 140.0f) << "north of the eye, 0.0009 degrees is about 100 m";
    EXPECT_NEAR(info.homeLookAt()[2], -20.0f, 1e-3);
}

TEST_F(ScenarioHomeExport, WatermarksEachInTheirFolderAndAFailingOneIsLeftOut)
{
    openDocument(L"XY-M");
    QImage logo(40, 20, QImage::Format_ARGB32);
    logo.fill(qRgba(0, 0, 255, 128));
    kvo::Watermark good(L"/images/company logo.jpg", logo);
    good.anchor = kvo::WatermarkInfoEnums::TopRight;
    good.opacity = 0.75f;
    good.size[0] = 0.25f;
    good.position[1] = 0.05f;
    kvo::Watermarks* marks = document->GetWatermarks();
    ASSERT_TRUE(marks->add(L"Logo", good));
    ASSERT_TRUE(marks->add(L"Empty", kvo::Watermark(L"empty.png", QImage())));
    ASSERT_TRUE(marks->add(L"../Escape", good));
    // Names that differ only by case share a folder where the package is unpacked on a file
    // system that ignores case; a drive or a control character names another place or none.
    for (const wchar_t* name : {L"logo", L"C:", L"tab\t"}) {
        ASSERT_TRUE(marks->add(name, good));
    }
    // A source file name that is not portable gives the file a plain name.
    ASSERT_TRUE(marks->add(L"Drive", kvo::Watermark(L"/images/C:evil.png", logo)));
    // One whose converted file cannot be written (a folder stands where it goes): left out,
    // with the files written for it, and what was there before kept.
    ASSERT_TRUE(marks->add(L"Blocked", kvo::Watermark(L"b.png", logo)));
    scenario.setWatermarkOverride(true);

    const std::wstring data = root + L"package/data/rev/";
    ASSERT_TRUE(QDir().mkpath(kvo::toQ(data + L"Watermarks/Blocked/b.rgba.pvr")));
    ymrv::ScenarioInfo info;
    ScenarioTestAccess::exportWatermarks(scenario, info, data);

    ASSERT_EQ(info.watermarks().size(), 2u);
    EXPECT_EQ(info.watermarks()[1].name(), "Drive");
    EXPECT_EQ(info.watermarks()[1].imagePath().rfind("Watermarks/Drive/watermark.", 0), 0u)
        << info.watermarks()[1].imagePath();
    EXPECT_EQ(QDir(kvo::toQ(data + L"Watermarks")).entryList(QDir::Dirs | QDir::NoDotAndDotDot),
              QStringList({"Blocked", "Drive", "Logo"}))
        << "the folder made for the watermark that was left out is gone";
    EXPECT_EQ(QDir(kvo::toQ(data + L"Watermarks/Blocked")).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
              QStringList({"b.rgba.pvr"}));
    EXPECT_TRUE(log.contains(log4cplus::ERROR_LOG_LEVEL, "Failed to convert watermark image '"));
    const ymrv::Watermark& w = info.watermarks()[0];
    EXPECT_EQ(w.name(), "Logo");
    EXPECT_EQ(w.anchor(), kvo::WatermarkInfoEnums::TopRight);
    EXPECT_FLOAT_EQ(w.opacity(), 0.75f);
    EXPECT_FLOAT_EQ(w.size()[0], 0.25f);
    EXPECT_FLOAT_EQ(w.position()[1], 0.05f);
    EXPECT_FLOAT_EQ(w.imageSize()[0], 40.0f);
    EXPECT_FLOAT_EQ(w.imageSize()[1], 20.0f);
    EXPECT_EQ(w.imagePath().rfind("Watermarks/Logo/company logo", 0), 0u) << w.imagePath();
    QImage saved(kvo::toQ(data + L"Watermarks/Logo/company logo.png"));
    EXPECT_EQ(saved.size(), QSize(40, 20));
    EXPECT_TRUE(QFileInfo::exists(kvo::toQ(data + kvo::U2W(w.imagePath()) + L".dds")));
    EXPECT_TRUE(QFileInfo::exists(kvo::toQ(data + kvo::U2W(w.imagePath()) + L".pvr")));

    EXPECT_TRUE(log.contains(log4cplus::ERROR_LOG_LEVEL, "Failed to save watermark image to '"));
    EXPECT_TRUE(log.contains(log4cplus::ERROR_LOG_LEVEL, "Failed to create directory: '"));
    EXPECT_FALSE(QFileInfo::exists(kvo::toQ(root + L"package/data/Escape")));
    EXPECT_TRUE(info.watermarkVisibilityOverride());
}

TEST_F(ScenarioHomeExport, SkyIsCopiedAndConvertedOrLeftOutWithoutAFile)
{
    openDocument(L"XY-M");
    const std::wstring data = root + L"package/data/rev/";
    ScenarioTestAccess::exportSkyTexture(scenario, data);
    EXPECT_TRUE(QDir(kvo::toQ(data + L"sky")).exists());
    EXPECT_TRUE(QDir(kvo::toQ(data + L"sky")).isEmpty());
    EXPECT_FALSE(log.contains(log4cplus::ERROR_LOG_LEVEL, ""));

    kvo::MemoryImage sky(16, 16, kvo::IImage::RGBA8);
    std::fill(sky.data(), sky.data() + sky.dataSize(), uint8_t(180));
    const std::wstring skyFile = root + L"blue.dds";
    ASSERT_TRUE(kvo::DDSFileUtil::SaveTexture(sky, skyFile));
    document->GetView()->setSkyPath(skyFile);
    ScenarioTestAccess::exportSkyTexture(scenario, data);
    EXPECT_TRUE(QFileInfo::exists(kvo::toQ(data + L"sky/sky.dds")));
    EXPECT_FALSE(QDir(kvo::toQ(data + L"sky")).entryList({"*.pvr"}, QDir::Files).isEmpty());
    EXPECT_FALSE(log.contains(log4cplus::ERROR_LOG_LEVEL, ""));
    EXPECT_FALSE(log.contains(log4cplus::WARN_LOG_LEVEL, "is not a DDS file"));
}

// A sky of another kind than DDS (the user's settings name any image) goes into the package
// converted: "sky.dds" is DDS data whatever the source's name said; a sky that cannot be read is
// left out with a WARN line, and a sky that cannot be written fails the step.
TEST_F(ScenarioHomeExport, ASkyOfAnotherKindIsConvertedAndAnUnreadableOneLeftOut)
{
    openDocument(L"XY-M");
    QImage blue(32, 16, QImage::Format_RGB32);
    blue.fill(qRgb(20, 40, 220));
    ASSERT_TRUE(blue.save(kvo::toQ(root + L"clouds.png"), "PNG"));
    // JPEG bytes under a name that says DDS.
    ASSERT_TRUE(blue.save(kvo::toQ(root + L"photo.dds"), "JPG"));
    {
        QFile junk(kvo::toQ(root + L"junk.png"));
        ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
        junk.write("not an image at all");
    }
    struct Case
    {
        const wchar_t* source;
        bool readable;
    } cases[] = {{L"clouds.png", true}, {L"photo.dds", true}, {L"junk.png", false}};
    int run = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(kvo::toQ(c.source).toStdString());
        ymrtest::LogCapture caseLog;
        const std::wstring data = root + L"run" + std::to_wstring(++run) + L"/";
        document->GetView()->setSkyPath(root + c.source);
        EXPECT_TRUE(ScenarioTestAccess::exportSkyTexture(scenario, data));
        const QDir sky(kvo::toQ(data + L"sky"));
        EXPECT_FALSE(caseLog.contains(log4cplus::ERROR_LOG_LEVEL, ""));
        if (!c.readable) {
            EXPECT_TRUE(sky.isEmpty()) << sky.entryList().join(' ').toStdString();
            EXPECT_TRUE(caseLog.contains(log4cplus::WARN_LOG_LEVEL, "the package has no sky"));
            continue;
        }
        // Named, with why its package holds something else than the file.
        EXPECT_TRUE(caseLog.contains(log4cplus::WARN_LOG_LEVEL,
                                     kvo::toQ(root + c.source).toStdString() + "' is not a DDS file"));
        const kvo::IImagePtr dds = kvo::DDSFileUtil::Load(data + L"sky/sky.dds");
        ASSERT_TRUE(dds);
        EXPECT_EQ(32u, dds->width());
        EXPECT_EQ(16u, dds->height());
        const kvo::IImagePtr rgba = kvo::ImageUtil::CreateConvertedImage(*dds, kvo::IImage::RGBA8);
        ASSERT_TRUE(rgba);
        EXPECT_GT(rgba->data()[2], 3 * rgba->data()[0]) << "blue";
        // sky.dds and the converted forms, and no copy of the source.
        EXPECT_EQ((QStringList{"sky.dds", "sky.rgb.dds", "sky.rgb.pvr"}), sky.entryList(QDir::Files));
    }

    // No folder for the sky: the step fails, as the package would miss the sky chosen.
    ymrtest::LogCapture caseLog;
    const std::wstring data = root + L"blocked/";
    ASSERT_TRUE(QDir().mkpath(kvo::toQ(data)));
    {
        QFile blocker(kvo::toQ(data + L"sky"));
        ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    }
    document->GetView()->setSkyPath(root + L"clouds.png");
    EXPECT_FALSE(ScenarioTestAccess::exportSkyTexture(scenario, data));
    EXPECT_TRUE(caseLog.contains(log4cplus::ERROR_LOG_LEVEL, "Failed to create directory: '"));
}

} // namespace
