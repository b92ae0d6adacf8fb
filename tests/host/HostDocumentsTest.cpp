// The host's documents: one model open at a time through the application's opener, its
// proposals from the model's branches, the recent files, DBUpgraded only for an upgraded file,
// the start page while nothing is open, progress in the status bar, and the pictures of a
// document's view of a geographic and a projected model.

#include "host/HostDocuments.h"
#include "host/ScriptHost.h"

#include "support/ModelCopy.h"

#include "core_api/Data/CoreCityModel.h"
#include "core_api/Data/CoreCityModelManager.h"

#include "YMR_Core/GeometryBuffer.h"
#include "YMR_Core/GlobeTransforms.h"
#include "YMR_Core/Progress.h"
#include "YMR_Core/StringUtils.h"
#include "YMR_Data/CityFeature.h"
#include "YMR_Data/Database.h"
#include "YMR_Data/TerrainSurface.h"
#include "YMR_Framework/KvoApplication.h"
#include "YMR_Framework/KvoDocument.h"
#include "YMR_Framework/KvoMainWindow.h"
#include "YMR_Framework/KvoView.h"
#include "YMR_Framework/ModelCity.h"
#include "YMR_Tin/TinSurface.h"
#include "YMR_Visualization/RGXGraphicsContext.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QProgressBar>
#include <QScriptEngine>
#include <QSettings>
#include <QSignalSpy>
#include <QStatusBar>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <vector>

#include <sys/inotify.h>
#include <unistd.h>

namespace {

// Runs the host's documents against real model files in a temporary folder, with the application
// and main window objects but no user settings. Tests make models with Create, open them through
// m_app as a plug-in would, and look at the active document, its view or the window.
class HostDocuments : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        ASSERT_TRUE(QDir().mkpath(m_dir.filePath("resources/assets")));
        ASSERT_TRUE(QDir().mkpath(m_dir.filePath("data")));
        ASSERT_TRUE(QDir().mkpath(m_dir.filePath("resources/styles")));
        // A style that holds nothing but its name is enough for these tests.
        QFile style(m_dir.filePath("resources/styles/Default.style.json"));
        ASSERT_TRUE(style.open(QIODevice::WriteOnly));
        style.write("{\"name\": \"Default\"}\n");
        style.close();
        ASSERT_TRUE(m_manager.setUserDataFolder(kvo::fromQ(m_dir.filePath("data")).c_str()));
        ASSERT_TRUE(m_manager.setResourceDataFolder(kvo::fromQ(m_dir.filePath("resources/")).c_str()));
        m_app.SetMainWindow(&m_window);
        // Made last, because it takes the manager, application, window and settings by reference,
        // and the manager has its folders by then.
        m_documents = std::make_unique<ymr::host::HostDocuments>(m_manager, m_app, m_window, m_settings);
    }

    // A new model database through the host's script object, closed again; `more` adds settings.
    QString Create(const QString& name, const QString& more = QString())
    {
        const QString path = m_dir.filePath("models/" + name + ".sqlite");
        QScriptEngine engine;
        ymr::host::ScriptHost host(m_manager);
        host.install(engine);
        // `more` is pasted into the options object: "modelCS: 'LL84'" gives {name: 'Town',
        // modelCS: 'LL84'}. Comparing with null inside the script makes the result a plain
        // boolean, so no handle to the model comes back.
        EXPECT_TRUE(engine
                        .evaluate(QStringLiteral("host.models.create({name: '%1'%3}, '%2') != null")
                                      .arg(name, path, more.isEmpty() ? QString() : ", " + more))
                        .toBool());
        // Nothing in the script refers to the new model any more. Collecting it here lets go of
        // the file before a test opens the same path.
        engine.collectGarbage();
        return path;
    }
    // Runs git in the folder with an identity of its own, so that commits work on a machine
    // without git settings. A failed check here leaves this helper but does not stop the test that
    // called it.
    static void Git(const QString& folder, const QStringList& arguments)
    {
        QProcess git;
        git.start("git", QStringList{"-C", folder, "-c", "user.name=t", "-c", "user.email=t@x"} + arguments);
        ASSERT_TRUE(git.waitForFinished(10000));
        ASSERT_EQ(git.exitCode(), 0) << git.readAllStandardError().toStdString();
    }

    // Declared first and so destroyed last: the settings file and the models inside must be done
    // with before the folder is removed.
    QTemporaryDir m_dir;
    QSettings m_settings{m_dir.filePath("host.ini"), QSettings::IniFormat};
    kvo::api::CoreCityModelManager m_manager;
    kvo::KvoApplication m_app;
    kvo::KvoMainWindow m_window;
    std::unique_ptr<ymr::host::HostDocuments> m_documents;
};

TEST_F(HostDocuments, OneModelAtATimeWithItsProposalsAndTheRecentFiles)
{
    const QString town = Create("Town");
    const QString port = Create("Port");
    const QString files = m_dir.filePath("models/Town.files");
    Git(files, {"init", "-q", "-b", "master"});
    // A branch needs a commit to point at; without this empty one, creating "night" would fail.
    Git(files, {"commit", "-q", "--allow-empty", "-m", "start"});
    Git(files, {"branch", "night"});
    // Listens from before the first opening, so that the count at the end of the test covers all
    // the openings in between.
    QSignalSpy upgraded(&m_app, &kvo::KvoApplication::DBUpgraded);

    ASSERT_TRUE(m_app.OpenModelFile(town));
    kvo::KvoDocument* document = m_app.GetActiveDocument();
    ASSERT_NE(document, nullptr);
    EXPECT_EQ(document->GetFilePath(), town);
    EXPECT_EQ(document->GetModelName(), "Town");
    QStringList proposals;
    QString error;
    EXPECT_TRUE(document->GetProposalHandler().GetProposals(proposals, error)) << error.toStdString();
    EXPECT_EQ(proposals, QStringList({"master", "night"}));
    EXPECT_TRUE(upgraded.isEmpty()) << "a model of the current layout is not upgraded";
    // Plug-ins get the model as the core API sees it, and keep it through a reload.
    kvo::api::CoreCityModel* core = document->GetCityModel()->GetCoreCityModel();
    ASSERT_NE(core, nullptr);
    EXPECT_EQ(core->Db(), document->GetCityModel()->GetDatabase().get());
    // A plug-in may hold the core model's address across a reload, so the same object must come
    // back, not an equal one.
    ASSERT_TRUE(document->Reload());
    EXPECT_EQ(core, document->GetCityModel()->GetCoreCityModel());

    EXPECT_FALSE(m_app.OpenModelFile(m_dir.filePath("models/Missing.sqlite")));
    EXPECT_EQ(m_app.GetActiveDocument(), document) << "a model that does not open changes nothing";

    // Opening a second model replaces the first. The old document pointer is not used from here
    // on; the test asks for the active document again each time.
    ASSERT_TRUE(m_app.OpenModelFile(port));
    EXPECT_EQ(m_app.GetActiveDocument()->GetFilePath(), port);
    EXPECT_FALSE(m_app.GetActiveDocument()->GetProposalHandler().GetProposals(proposals, error))
        << "a model without repository has no proposals to give";
    ASSERT_TRUE(m_app.OpenModelFile(town));
    // The order of opening was Town, Port, Town: the latest comes first, a file opened twice is
    // listed once, and the missing file that failed to open is not in the list.
    EXPECT_EQ(m_documents->RecentFiles(), QStringList({town, port}));
    EXPECT_EQ(m_window.GetRecentFiles(), QStringList({town, port}));

    EXPECT_TRUE(m_app.CloseActiveDocument());
    EXPECT_EQ(m_app.GetActiveDocument(), nullptr);
    EXPECT_TRUE(m_window.GetStartPageHtml().contains(">Port</p>"));
    EXPECT_TRUE(m_window.GetStartPageHtml().contains(">Town</p>"));

    // An older layout (no undo table) is upgraded while it opens, and the plug-ins are told.
    m_documents.reset();
    // The documents object is gone while the table is dropped, and a new one is made afterwards on
    // the same settings.
    ASSERT_TRUE(ymrtest::execSql(town.toStdWString(), "DROP TABLE UndoSteps;"));
    m_documents = std::make_unique<ymr::host::HostDocuments>(m_manager, m_app, m_window, m_settings);
    ASSERT_TRUE(m_app.OpenModelFile(town));
    // Exactly one signal since the start of the test, so the earlier openings of up-to-date models
    // sent none.
    ASSERT_EQ(upgraded.size(), 1);
    EXPECT_EQ(upgraded[0][0].value<kvo::KvoDocument*>(), m_app.GetActiveDocument());
}

// Plug-ins make and delete models through the application; the host opens a model it made and
// closes one it deletes.
TEST_F(HostDocuments, NewModelsOpenAndDeletedModelsCloseFirst)
{
    // The folder "new" does not exist yet, so making the model has to create it.
    const QString quay = m_dir.filePath("models/new/Quay.sqlite");
    ASSERT_TRUE(m_app.NewCityModel("Quay", quay));
    ASSERT_TRUE(m_app.GetActiveDocument());
    EXPECT_EQ(m_app.GetActiveDocument()->GetFilePath(), QFileInfo(quay).absoluteFilePath());
    EXPECT_EQ(m_app.GetActiveDocument()->GetModelName(), "Quay");
    ASSERT_TRUE(m_app.GetActiveDocument()->GetCityModel()->GetCoreCityModel());
    EXPECT_FALSE(m_app.NewCityModel("Quay", quay)) << "a model that is there is not made again";
    EXPECT_EQ(m_app.GetActiveDocument()->GetFilePath(), QFileInfo(quay).absoluteFilePath());

    // The model is still open here: deleting has to close its document first, which the next check
    // shows.
    EXPECT_TRUE(m_app.DeleteCityModel(quay));
    EXPECT_EQ(m_app.GetActiveDocument(), nullptr);
    // SQLite keeps a write-ahead log (-wal) and a shared memory file (-shm) beside a database in
    // WAL mode. Either one left behind could be taken for part of a new model at the same path.
    for (const char* suffix : {"", "-wal", "-shm"}) {
        EXPECT_FALSE(QFileInfo::exists(quay + suffix)) << suffix;
    }
    EXPECT_FALSE(QFileInfo::exists(m_dir.filePath("models/new/Quay.files")));
    EXPECT_FALSE(m_app.DeleteCityModel(quay)) << "nothing there to delete";
}

TEST_F(HostDocuments, EachOpenModelHasAViewOfItsContentWithTheSkyOfTheSettings)
{
    const QString town = Create("Town");
    // Set before the model opens, as the new view takes its sky from the settings. No such file is
    // made: the test compares the path alone.
    m_settings.setValue("SkyTexture", m_dir.filePath("skies/blue.dds"));
    EXPECT_EQ(m_app.GetActiveView(), nullptr);
    ASSERT_TRUE(m_app.OpenModelFile(town));
    kvo::KvoDocument* document = m_app.GetActiveDocument();
    kvo::KvoView* view = m_app.GetActiveView();
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view, document->GetView());
    EXPECT_EQ(view->getAbsoluteSkyPath(), kvo::fromQ(m_dir.filePath("skies/blue.dds")));
    const kvo::RGXScenePtr scene = view->graphicsContext()->scene();
    ASSERT_TRUE(scene);
    ASSERT_TRUE(scene->coordSys);
    // Compares the meaning of the two systems, not their addresses, as the scene may hold an
    // object of its own.
    EXPECT_TRUE(scene->coordSys->IsSame(*document->GetCityModel()->GetDatabase()->GetCoordinateSystem()));

    // The timeline plays on the view's camera.
    const double eye[3] = {1, 2, 3}, target[3] = {4, 5, 6}, up[3] = {0, 0, 1};
    view->graphicsContext()->camera().setViewPoint(eye, target, up);
    kvo::TimelineRenderer::ViewPoint current;
    ASSERT_TRUE(document->GetTimeline()->viewAdapter());
    // The adapter is first checked to be set, then called to fill in the view point. One value of
    // the eye and one of the target show that both come from the camera set above.
    ASSERT_TRUE(document->GetTimeline()->viewAdapter()(current));
    EXPECT_EQ(current.eye[2], 3.0);
    EXPECT_EQ(current.lookAt[0], 4.0);

    m_documents->Close();
    EXPECT_EQ(m_app.GetActiveView(), nullptr);
}

TEST_F(HostDocuments, ProgressOutsideAnOperationsWindowShowsInTheStatusBar)
{
    auto* bar = m_window.statusBar()->findChild<QProgressBar*>();
    ASSERT_NE(bar, nullptr);
    {
        // The inner block sets the lifetime of the progress: its end, not a last update, is what
        // must hide the bar.
        kvo::Progress progress(L"Importing buildings", 10);
        progress.updateValue(5);
        QCoreApplication::processEvents();
        EXPECT_EQ(m_window.statusBar()->currentMessage(), "Importing buildings");
        // 5 of 10 steps give 500, so the bar counts in thousandths of the whole.
        EXPECT_EQ(bar->value(), 500);
        // isHidden asks about the bar itself. isVisible would also be false whenever the window
        // around it is not on screen.
        EXPECT_FALSE(bar->isHidden());
    }
    QCoreApplication::processEvents();
    EXPECT_TRUE(bar->isHidden());
}

// A town laid out in metres east and north of its centre: sloping ground 700 m by 500 m, and
// three flat-roofed buildings. Each case places it in its own system.
struct TownCase
{
    const char* name;
    const char* code;
    // In the order x, y: longitude before latitude in the geographic case, easting before northing
    // in the projected one.
    double centre[2];
    // Model coordinates of a point (east, north) metres from the centre.
    std::array<double, 2> (*place)(const double centre[2], double east, double north);
};

// The terrain is a plane, so triangles between its points meet it exactly and the expected height
// is known everywhere. It runs from 395.25 at the south-west corner (-350, -250) to 404.75 at the
// north-east one.
double groundAt(double east, double north)
{
    return 400.0 + 0.01 * east + 0.005 * north;
}

struct TownBuilding
{
    // The sides are metres from the centre, as groundAt takes them; the height is metres above the
    // ground.
    double west, south, east, north, height;
    bool footprintOnly; // a 2-D footprint, which stands on the terrain
};
// No building is the mirror image of another, so a picture that is flipped or turned would put
// roofs where none is expected.
const TownBuilding kBuildings[] = {
    {-150, -80, -110, -40, 30, false}, {60, 50, 120, 90, 20, false}, {200, -150, 260, -110, 25, true}};

// Degrees from metres by the WGS 84 ellipsoid's radii of curvature at the centre.
std::array<double, 2> placeGeographic(const double centre[2], double east, double north)
{
    const double a = 6378137.0, e2 = 0.00669437999014, lat = centre[1] * M_PI / 180.0;
    const double w = 1.0 - e2 * std::sin(lat) * std::sin(lat);
    // East-west distances follow the prime vertical radius times the cosine of the latitude,
    // north-south ones the meridian radius. At 47.37 degrees a degree is about 75.5 km east and
    // 111.2 km north, so 100 m east is about 0.00132 degrees.
    const double primeVertical = a / std::sqrt(w), meridian = a * (1.0 - e2) / std::pow(w, 1.5);
    return {{centre[0] + east / (primeVertical * std::cos(lat)) * 180.0 / M_PI,
             centre[1] + north / meridian * 180.0 / M_PI}};
}

std::array<double, 2> placeProjected(const double centre[2], double east, double north)
{
    return {{centre[0] + east, centre[1] + north}};
}

// Writes a rectangle as a WKT polygon, anticlockwise from the south-west corner, which is repeated
// at the end because WKT rings are closed. With heights, each corner gets the height of the ground
// below it; without, the polygon is flat 2-D.
std::wstring ring(const TownCase& c, double w, double s, double e, double n, bool withHeights)
{
    std::wstring text;
    for (const auto& corner : {std::array<double, 2>{{w, s}}, {{e, s}}, {{e, n}}, {{w, n}}, {{w, s}}}) {
        const std::array<double, 2> p = c.place(c.centre, corner[0], corner[1]);
        // Nine decimals matter for degrees: the sixth one is still about 0.1 m on the ground, the
        // ninth about 0.1 mm.
        text += (text.empty() ? L"" : L", ") + QString::number(p[0], 'f', 9).toStdWString() + L" " +
                QString::number(p[1], 'f', 9).toStdWString() +
                (withHeights ? L" " + std::to_wstring(groundAt(corner[0], corner[1])) : L"");
    }
    return (withHeights ? L"POLYGON Z ((" : L"POLYGON ((") + text + L"))";
}

// Fills an existing, closed model with the ground and the buildings. The database is a local, so
// it is closed again on return and the application can then open the file.
void AddTown(const QString& path, const TownCase& c)
{
    kvo::Database db;
    ASSERT_TRUE(db.Open(kvo::fromQ(path), nullptr));
    ASSERT_TRUE(QDir().mkpath(QString::fromStdWString(db.FilesPath() + L"Resources")));
    std::vector<kvo::TinSurface::Point3> triangles;
    const auto point = [&c](double east, double north) {
        const std::array<double, 2> p = c.place(c.centre, east, north);
        return kvo::TinSurface::Point3{{p[0], p[1], groundAt(east, north)}};
    };
    // 7 by 5 squares of 100 m, each cut from south-west to north-east into two triangles that run
    // anticlockwise seen from above. That makes 70 triangles, or 210 points with the shared
    // corners repeated.
    for (double e = -350; e < 350; e += 100) {
        for (double n = -250; n < 250; n += 100) {
            triangles.insert(triangles.end(), {point(e, n), point(e + 100, n), point(e + 100, n + 100)});
            triangles.insert(triangles.end(), {point(e, n), point(e + 100, n + 100), point(e, n + 100)});
        }
    }
    ASSERT_TRUE(kvo::TinSurface::CreateFromTriangles(triangles, db.FilesPath() + L"Resources/ground.qcvl"));
    kvo::TerrainSurface ground(&db);
    // The address is relative to the model's files folder, where the surface was just written.
    ground.setUri(L"/Resources/ground.qcvl");
    ground.setGeometry(kvo::GeometryBuffer::FromWkt(ring(c, -350, -250, 350, 250, false)));
    ASSERT_GT(ground.insert(), 0);
    for (const TownBuilding& b : kBuildings) {
        kvo::CityFeature building(&db, std::wstring(L"Buildings"));
        building.setGeometry(
            kvo::GeometryBuffer::FromWkt(ring(c, b.west, b.south, b.east, b.north, !b.footprintOnly)));
        building.setDouble(L"RoofHeight", b.height);
        ASSERT_GT(building.insert(), 0);
    }
}

// Colours of the view: its sky, and the lit roofs of buildings (bright, warm grey).
bool isSky(QRgb p)
{
    // The margin of 40 keeps greys, whose red and blue are nearly equal, from counting as sky.
    return qBlue(p) > qRed(p) + 40;
}
bool isRoof(QRgb p)
{
    // Blue must stay below red, so (210, 200, 185) is a roof while the neutral grey (200, 200,
    // 200) is not.
    return qRed(p) > 195 && qGreen(p) > 185 && qBlue(p) > 165 && qBlue(p) < qRed(p);
}

TEST_F(HostDocuments, ViewDrawsGeographicAndProjectedModelsToScale)
{
    const TownCase cases[] = {
        {"longitude and latitude", "LL84", {8.54, 47.37}, placeGeographic},
        {"UTM zone 32 north", "UTM84-32N", {465000.0, 5247000.0}, placeProjected},
    };
    for (const TownCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The model's boundary is 800 m by 600 m, which leaves 50 m around the ground on each
        // side.
        const std::array<double, 2> sw = c.place(c.centre, -400, -300), ne = c.place(c.centre, 400, 300);
        // c refers into the array, so the difference of the addresses is its index: the models are
        // Town0 and Town1.
        const QString path =
            Create(QString("Town%1").arg(&c - cases), QString("modelCS: '%1', boundary: [%2, %3, %4, %5]")
                                                          .arg(c.code)
                                                          .arg(sw[0], 0, 'f', 9)
                                                          .arg(sw[1], 0, 'f', 9)
                                                          .arg(ne[0], 0, 'f', 9)
                                                          .arg(ne[1], 0, 'f', 9));
        // A failed ASSERT in AddTown only returns from AddTown; the wrapper carries the failure on
        // and ends this test too.
        ASSERT_NO_FATAL_FAILURE(AddTown(path, c));
        ASSERT_TRUE(m_app.OpenModelFile(path));
        kvo::RGXGraphicsContext& context = *m_app.GetActiveView()->graphicsContext();

        // The view as it opens looks at the town: mostly ground, and some building.
        const QImage opening = context.screenShot(128, 128);
        int ground = 0, building = 0;
        for (int y = 0; y < opening.height(); ++y) {
            for (int x = 0; x < opening.width(); ++x) {
                const QRgb p = opening.pixel(x, y);
                ground += isSky(p) ? 0 : 1;
                // Accepts darker warm colours than isRoof, because this first look also sees
                // buildings less brightly lit.
                building += qRed(p) > qGreen(p) && qGreen(p) > qBlue(p) && qRed(p) > 130 ? 1 : 0;
            }
        }
        EXPECT_GT(ground, 128 * 128 / 8);
        EXPECT_GT(building, 10);

        // Straight down from 1000 m above the centre, north up: the roofs land where a pinhole camera
        // puts their corners, and no roof colour lands elsewhere.
        const kvo::ITransformPtr toGlobe =
            kvo::GlobeTransforms::CreateTransformToGeocentric(kvo::SRSCoordSys::Create(kvo::fromQ(c.code)));
        ASSERT_TRUE(toGlobe);
        const std::array<double, 2> northward = c.place(c.centre, 0, 10);
        // The ground is 400 high at the centre, so the eye at 1400 is 1000 m above it.
        double eye[3] = {c.centre[0], c.centre[1], 1400.0}, target[3] = {c.centre[0], c.centre[1], 400.0};
        // A point 10 m north at the eye's own height. Geocentric axes do not follow the local
        // north, so the up direction has to be the difference of two points after the transform.
        double ahead[3] = {northward[0], northward[1], 1400.0};
        ASSERT_TRUE(toGlobe->Transform(eye) && toGlobe->Transform(target) && toGlobe->Transform(ahead));
        const double up[3] = {ahead[0] - eye[0], ahead[1] - eye[1], ahead[2] - eye[2]};
        kvo::RGXCamera down;
        down.setViewPoint(eye, target, up);
        const int width = 240, height = 180;
        const QImage shot = context.screenShot(width, height, &down);
        ASSERT_FALSE(shot.isNull());
        // The focal length in pixels, from the vertical field of view in degrees; dividing by 360
        // halves the angle as well. A 45 degree view gives 90 / tan(22.5°), about 217 pixels.
        const double focal = 0.5 * height / std::tan(down.fieldOfView() * M_PI / 360.0);
        std::vector<QRect> roofs;
        for (const TownBuilding& b : kBuildings) {
            const auto pixel = [&](double east, double north) {
                // Depth is measured to the roof, not the ground. For the corner at (200, -150) the
                // ground is 401.25 and the roof 426.25, so the depth is 973.75 and, with a focal
                // length of 217, the corner lands near pixel (165, 123).
                const double depth = 1400.0 - (groundAt(east, north) + b.height);
                return QPointF(0.5 * width + focal * east / depth, 0.5 * height - focal * north / depth);
            };
            // With north up, the north-west corner is the top left of the rectangle and the
            // south-east one its bottom right.
            roofs.push_back(QRectF(pixel(b.west, b.north), pixel(b.east, b.south)).toRect());
        }
        int sky = 0, roofInside = 0, roofOutside = 0;
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                const QRgb p = shot.pixel(x, y);
                sky += isSky(p) ? 1 : 0;
                if (!isRoof(p)) {
                    continue;
                }
                bool near = false;
                for (const QRect& r : roofs) {
                    // Two pixels of slack for rounding and for edges that fall between pixels.
                    near = near || r.adjusted(-2, -2, 2, 2).contains(x, y);
                }
                ++(near ? roofInside : roofOutside);
            }
        }
        int roofArea = 0;
        for (const QRect& r : roofs) {
            SCOPED_TRACE(QString("roof %1,%2 %3x%4")
                             .arg(r.x())
                             .arg(r.y())
                             .arg(r.width())
                             .arg(r.height())
                             .toStdString());
            EXPECT_TRUE(isRoof(shot.pixel(r.center()))) << std::hex << shot.pixel(r.center());
            roofArea += r.width() * r.height();
        }
        EXPECT_EQ(roofOutside, 0);
        // The roof pixels must also cover about the expected area; a centre check alone would pass
        // for a roof drawn much too small.
        EXPECT_NEAR(roofInside, roofArea, roofArea * 0.25);
        // The ground (700 m by 500 m) fills 0.38 of a view 1105 m by 828 m wide at its level.
        EXPECT_NEAR(1.0 - double(sky) / (width * height), 0.38, 0.04);
        EXPECT_TRUE(m_app.CloseActiveDocument());
    }
}

// Opens of the files of a folder, as the kernel reports them (inotify). Closes are watched too:
// the kernel merges an event into an unread one just like it, so opens alone could count as one.
class FileOpens
{
public:
    // Non-blocking, so that count() stops at the end of the queue instead of waiting for the next
    // event.
    explicit FileOpens(const QString& folder) : m_fd(inotify_init1(IN_NONBLOCK | IN_CLOEXEC))
    {
        // The folder is watched rather than one file, so each event brings the name of the file it
        // is about. The folder has to exist already.
        m_ok = m_fd >= 0 &&
               inotify_add_watch(m_fd, QFile::encodeName(folder).constData(), IN_OPEN | IN_CLOSE) >= 0;
    }
    ~FileOpens()
    {
        if (m_fd >= 0) {
            ::close(m_fd);
        }
    }
    bool ok() const { return m_ok; }
    // The opens of name since the watch began or the last call.
    int count(const char* name)
    {
        int opens = 0;
        // The events are read in place through a cast pointer, so the buffer needs their
        // alignment.
        alignas(inotify_event) char buffer[4096];
        // One read can return several events, and the outer loop goes on until the queue is empty,
        // when read gives -1. Events are used up by this, which is why a later call counts from
        // here.
        for (ssize_t n; (n = ::read(m_fd, buffer, sizeof buffer)) > 0;) {
            for (ssize_t at = 0; at < n;) {
                const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
                // An event about the folder itself has no name (len 0), so the length is checked
                // before the comparison.
                opens += (event->mask & IN_OPEN) && event->len > 0 && std::strcmp(event->name, name) == 0;
                // Events vary in size: the header, then the name with its padding, which len
                // includes.
                at += ssize_t(sizeof(inotify_event) + event->len);
            }
        }
        return opens;
    }

private:
    int m_fd;
    bool m_ok = false;
};

// The view's ground is made from the terrain once where nothing cuts into it, and still carries
// a road's edges where one does.
TEST_F(HostDocuments, ViewReadsTheTerrainOnceUnlessRoadsCutIntoIt)
{
    const double centre[2] = {465000.0, 5247000.0};
    for (const bool road : {false, true}) {
        SCOPED_TRACE(road ? "with a road" : "without roads");
        const QString path = Create(road ? "RoadTown" : "Town",
                                    "modelCS: 'UTM84-32N', boundary: [464600, 5246700, 465400, 5247300]");
        {
            // The inner block closes the database before the application opens the file, and ends
            // before the watch starts, so writing the grid is not counted as an open.
            kvo::Database db;
            ASSERT_TRUE(db.Open(kvo::fromQ(path), nullptr));
            const QString resources = QString::fromStdWString(db.FilesPath() + L"Resources");
            ASSERT_TRUE(QDir().mkpath(resources));
            // A height grid of 8 x 6 cells 100 m wide over the town, as the raster import writes
            // one: "YMRGRID1", width, height, format 5 (float), header size, then rows from the top.
            QFile grid(resources + "/ground.ymrgrd");
            ASSERT_TRUE(grid.open(QIODevice::WriteOnly));
            // The 8 bytes of the tag and these 24 bytes make up the 32 of the header size.
            const uint32_t words[6] = {8, 6, 5, 32, 0, 0};
            grid.write("YMRGRID1", 8);
            grid.write(reinterpret_cast<const char*>(words), sizeof words);
            for (int r = 0; r < 6; ++r) {
                for (int c = 0; c < 8; ++c) {
                    // Heights are taken at the cell centres: the first cell spans -400 to -300
                    // east, so its centre is -350, and rows go from north 250 down to -250.
                    const float z = float(groundAt(-350.0 + 100.0 * c, 250.0 - 100.0 * r));
                    grid.write(reinterpret_cast<const char*>(&z), 4);
                }
            }
            grid.close();
            kvo::TerrainSurface ground(&db);
            ground.setUri(L"/Resources/ground.ymrgrd");
            ground.setCSCode(L"UTM84-32N");
            ymr::Mat3d m = ymr::Mat3d::identity();
            // Maps column and row to the cell's upper left corner: column 0, row 0 gives (464600,
            // 5247300), and half a cell further is the centre at -350 east, 250 north. The -100
            // makes rows run southwards.
            m(0, 0) = 100, m(0, 2) = centre[0] - 400, m(1, 1) = -100, m(1, 2) = centre[1] + 300;
            ground.setCellOrientation(m);
            ground.setGeometry(
                kvo::GeometryBuffer::FromWkt(L"POLYGON ((464600 5246700, 465400 5246700, 465400 5247300, "
                                             L"464600 5247300, 464600 5246700))"));
            ASSERT_GT(ground.insert(), 0);
            kvo::CityFeature building(&db, std::wstring(L"Buildings"));
            // The same place as the third of kBuildings, again without heights, so its base has to
            // come from the terrain.
            building.setGeometry(
                kvo::GeometryBuffer::FromWkt(L"POLYGON ((465200 5246850, 465260 5246850, 465260 5246890, "
                                             L"465200 5246890, 465200 5246850))"));
            building.setDouble(L"RoofHeight", 25);
            ASSERT_GT(building.insert(), 0);
            if (road) {
                kvo::CityFeature street(&db, std::wstring(L"Roads"));
                // Runs east-west through the centre. With a width of 20 its edges lie 10 m north
                // and south of it, where the grid has no points of its own.
                street.setGeometry(
                    kvo::GeometryBuffer::FromWkt(L"LINESTRING (464700 5247000, 465300 5247000)"));
                street.setDouble(L"Width", 20);
                ASSERT_GT(street.insert(), 0);
            }
        }
        FileOpens opens(QFileInfo(path).absolutePath() + "/" + QFileInfo(path).completeBaseName() +
                        ".files/Resources");
        ASSERT_TRUE(opens.ok());
        ASSERT_TRUE(m_app.OpenModelFile(path));
        // The ground without a road is made from a single read of the grid; cutting the road into
        // it takes a second one.
        EXPECT_EQ(opens.count("ground.ymrgrd"), road ? 2 : 1);

        const kvo::RGXScenePtr scene = m_app.GetActiveView()->graphicsContext()->scene();
        ASSERT_TRUE(scene);
        int grounds = 0;
        bool edge = false;
        // If no building mesh turns up, this stays infinite and the height check below fails.
        double lowestWall = HUGE_VAL;
        for (const kvo::RGXScene::Mesh& mesh : scene->meshes) {
            grounds += mesh.ground ? 1 : 0;
            for (const auto& p : mesh.positions) {
                // The grid's points lie 50 m off the road's line; its edges 10 m off.
                edge = edge || (mesh.ground && std::abs(std::abs(p[1] - centre[1]) - 10.0) < 1e-6);
                lowestWall = mesh.color[2] == 200 ? std::min(lowestWall, p[2]) : lowestWall; // buildings
            }
            // The whole grid, 7 x 5 squares of two triangles, or more where a road cut it.
            if (mesh.ground) {
                // The grid's points sit at the cell centres, so 8 by 6 cells give 7 by 5 squares,
                // or 210 indices.
                EXPECT_GE(mesh.indices.size(), size_t(7 * 5 * 2 * 3));
            }
        }
        EXPECT_EQ(grounds, 1);
        EXPECT_EQ(edge, road);
        // The footprint stands on the ground (at its lowest corner's height), not at height 0.
        EXPECT_NEAR(lowestWall, groundAt(200, -150), 1.5);
        EXPECT_TRUE(m_app.CloseActiveDocument());
    }
}
} // namespace
