// qvne.Scenario and qvne.ScenarioManager in a script engine set up as the host and the plug-in
// set up theirs, over a real model's store and, for the home camera, an active document.

#include "scenario_plugin/Core/JsScenario.h"
#include "scenario_plugin/Core/ScenarioManager.h"

#include "YMR_Core/File.h"
#include "YMR_Data/CityFeature.h"
#include "YMR_Data/Database.h"
#include "YMR_Data/Layer.h"
#include "YMR_Fbx/SffFile.h"
#include "YMR_Framework/KvoApplication.h"
#include "YMR_Framework/KvoDocument.h"
#include "YMR_Framework/ModelCity.h"
#include "YMR_Framework/ScriptGeometry.h"
#include "support/CoreModelFixture.h"
#include "support/MessageBoxAnswerer.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QScriptEngine>
#include <QSettings>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <log4cplus/loglevel.h>

#include <stdexcept>

namespace {

// Fixture that sets up the script side (engine, geometry, scenario classes) and the native side
// (store over a real model, application) together. Tests evaluate script text through run() and
// then check either what the script reads back or the native record that the wrapper's record()
// hands out. Both routes have to agree, because a wrapper works on the record itself.
class ScriptScenario : public ymrtest::ModelFixture
{
protected:
    void SetUp() override
    {
        ymrtest::ModelFixture::SetUp();
        m_model = createModel();
        ASSERT_TRUE(m_model);
        // The manager is one instance for the whole process, so each test binds it to its own
        // model and TearDown unbinds it again.
        kvo::ScenarioManager::Instance()->initialize(m_model.get());
        // The scripts build qvne.Vec3d and qvne.FdoGeometry values as arguments, so the geometry
        // classes go into the same engine as the scenario classes.
        qvne::js::installGeometry(m_engine);
        qvne::js::Scenario::install(m_engine);
        qvne::js::ScenarioManager::install(m_engine);
    }
    void TearDown() override
    {
        // The application holds a plain pointer to m_document. It is cleared here because the
        // members are destroyed after TearDown, the document before m_app.
        m_app.SetActiveDocument(nullptr);
        // The manager outlives the fixture, so it must let go of the model before m_model is
        // released.
        kvo::ScenarioManager::Instance()->initialize(nullptr);
    }
    // The script's value; a script error fails the test unless expected.
    QScriptValue run(const QString& script)
    {
        // One engine serves the whole test, so a variable that one call declares with var is there
        // for the next call. When the script throws, the value is the error object, whose text
        // goes into the failure message.
        const QScriptValue value = m_engine.evaluate(script);
        if (m_engine.hasUncaughtException()) {
            ADD_FAILURE() << script.toStdString() << ": " << value.toString().toStdString();
            m_engine.clearExceptions();
        }
        return value;
    }
    // Makes the model the active document's.
    void activate()
    {
        m_document = std::make_unique<kvo::KvoDocument>("Town", QString::fromStdWString(modelPath()));
        // The aliasing constructor of shared_ptr: the pointer refers to the model's database but
        // shares ownership of the model. The city therefore keeps the whole model alive, and the
        // database is not deleted separately.
        auto city = std::make_unique<kvo::ModelCity>(std::shared_ptr<kvo::Database>(m_model, m_model->Db()));
        city->SetCoreCityModel(m_model);
        m_document->SetCityModel(std::move(city));
        // Only the pointer is passed; m_document keeps ownership, so the document must stay in the
        // fixture for as long as it is active.
        m_app.SetActiveDocument(m_document.get());
    }

    // Members are destroyed from the last to the first: the engine with its script values goes
    // before the document, the document before the model, and the application last. Keep this
    // order when adding members.
    kvo::KvoApplication m_app;
    kvo::api::CoreCityModelPtr m_model;
    std::unique_ptr<kvo::KvoDocument> m_document;
    QScriptEngine m_engine;
};

TEST_F(ScriptScenario, ConstructorGivesADefaultScenarioOutsideTheStore)
{
    // The constructor has to give the same defaults with and without "new", and surplus arguments
    // are ignored.
    for (const char* script : {"new qvne.Scenario()", "qvne.Scenario(1, 2)"}) {
        SCOPED_TRACE(script);
        const QScriptValue s = run(script);
        auto* wrapper = qobject_cast<qvne::js::Scenario*>(s.toQObject());
        ASSERT_TRUE(wrapper);
        EXPECT_EQ(200, s.property("TileSize").toNumber());
        EXPECT_EQ(1, s.property("LoD").toInt32());
        EXPECT_EQ(256, s.property("MaxImageSize").toInt32());
        EXPECT_EQ(-1, s.property("AutoplayStoryboard").toInt32());
    }
    // Neither construction above registered anything: a scenario gets into the store through
    // AddScenario, not by being created.
    EXPECT_TRUE(run("qvne.ScenarioManager.GetScenarios()").property("length").toInt32() == 0);
}

TEST_F(ScriptScenario, LevelOfDetailOutsideTheEnumerationIsAScriptError)
{
    // Low is 0 and High is 2, so the 3 and -1 tried below are the nearest values outside the range
    // at either end.
    run("var s = new qvne.Scenario(); s.LoD = qvne.Scenario.High;");
    EXPECT_EQ(2, run("s.LoD").toInt32());
    EXPECT_EQ(0, run("qvne.Scenario.Low").toInt32());
    for (const char* value : {"3", "-1"}) {
        SCOPED_TRACE(value);
        // Evaluated directly and not through run(), which would count the expected exception as a
        // test failure.
        const QScriptValue error = m_engine.evaluate(QStringLiteral("s.LoD = %1;").arg(value));
        ASSERT_TRUE(m_engine.hasUncaughtException());
        EXPECT_EQ("TypeError: wrong argument type in call to SetLoD; candidates are\n"
                  "SetLoD(qvne.Scenario.LevelOfDetail)\n",
                  error.property("message").toString());
        // run() normally clears the exception; since it was bypassed, that is done here before the
        // next script.
        m_engine.clearExceptions();
        EXPECT_EQ(2, run("s.LoD").toInt32()) << "unchanged";
    }
}

TEST_F(ScriptScenario, PropertiesReachTheRecord)
{
    const QScriptValue s =
        run("var s = new qvne.Scenario(); s.AutoplayStoryboard = -7; s.Storyboards = [2, 2, 5, 2];"
            "s.TileSize = 75; s.Description = 'Harbour'; s.MaxImageSize = 512; s");
    // Fetched once and used to the end of the test: later script assignments show up in this same
    // record.
    const auto record = qobject_cast<qvne::js::Scenario*>(s.toQObject())->record();
    // The -7 assigned above reads back as -1, the same value a new scenario has.
    EXPECT_EQ(-1, run("s.AutoplayStoryboard").toInt32());
    // Only neighbouring duplicates are merged: of 2, 2, 5, 2 the second 2 goes, while the last one
    // stays because 5 lies between. The order is kept.
    EXPECT_EQ("2,5,2", run("s.Storyboards.join(',')").toString());
    EXPECT_EQ(std::vector<uint64_t>({2, 5, 2}),
              std::vector<uint64_t>(record->getTimelineStoryboards().begin(),
                                    record->getTimelineStoryboards().end()));
    EXPECT_EQ(75, record->getTileSize());
    EXPECT_EQ(L"Harbour", record->getDescription());
    EXPECT_EQ(512u, record->getMaxImageSize());

    // Refused sizes stay as they were.
    run("s.TileSize = 0; s.MaxImageSize = -1;");
    EXPECT_EQ(75, record->getTileSize());
    EXPECT_EQ(512u, record->getMaxImageSize());

    run("var g = new qvne.FdoGeometry('POLYGON ((0 0, 10 0, 10 20, 0 20, 0 0))'); s.Boundary = g;");
    ASSERT_TRUE(record->getRegion());
    // The ring reaches from y = 0 to y = 20, so an upper bound of 20 shows that the WKT arrived as
    // real geometry.
    EXPECT_EQ(20, record->getRegion()->GetBBox2d().max[1]);
    // Compares addresses, not shapes: the record must hold the very buffer of the script's
    // geometry object. The condition keeps a null object from being dereferenced by buffer().
    EXPECT_EQ(run("g").toQObject() ? qobject_cast<qvne::js::FdoGeometry*>(run("g").toQObject())->buffer()
                                   : nullptr,
              record->getRegion())
        << "shared, not copied";
    // Kept to show that assigning null is refused with a warning and does not clear the boundary.
    const auto region = record->getRegion();
    // Emptied so that the warning looked for below can only come from the null assignment.
    log.clear();
    run("s.Boundary = null;");
    EXPECT_EQ(region, record->getRegion());
    EXPECT_TRUE(log.contains(log4cplus::WARN_LOG_LEVEL, "missing argument: boundary"));
    EXPECT_TRUE(run("s.Boundary.Wkt").toString().startsWith("POLYGON"));
}

TEST_F(ScriptScenario, TheStoreAndItsWrappersShareOneRecord)
{
    run("var s = new qvne.Scenario(); var m = qvne.ScenarioManager;");
    EXPECT_TRUE(run("m.AddScenario('Plan', s)").toBool());
    EXPECT_FALSE(run("m.AddScenario('Plan', s)").toBool()) << "name taken";
    EXPECT_FALSE(run("m.AddScenario('Other', null)").toBool());
    // Set after AddScenario and without saving: the store sees the 80 at once because it holds the
    // wrapper's record and no copy.
    run("s.TileSize = 80;");
    const auto stored = kvo::ScenarioManager::Instance()->getScenario(L"Plan");
    ASSERT_TRUE(stored);
    EXPECT_EQ(80, stored->getTileSize());
    run("var t = m.GetScenario('Plan'); t.Description = 'through the store';");
    EXPECT_EQ("through the store", run("s.Description").toString());
    // GetScenario may hand out another wrapper, but the record behind it is the stored one, which
    // is why the description set through t was readable through s.
    EXPECT_EQ(stored, qobject_cast<qvne::js::Scenario*>(run("t").toQObject())->record());

    // An unknown name gives a usable record that stays outside the store.
    EXPECT_EQ(200, run("var u = m.GetScenario('Nowhere'); u.TileSize").toNumber());
    // Asking for an unknown name must not create an entry under that name.
    EXPECT_FALSE(run("m.IsScenario('Nowhere')").toBool());

    EXPECT_TRUE(run("m.RenameScenario('Plan', 'Harbour')").toBool());
    // Exactly one name is left, so the rename moved the entry and did not add a second one.
    EXPECT_EQ("Harbour", run("m.GetScenarios().join(',')").toString());
    EXPECT_TRUE(run("m.SaveScenarios()").toBool());
    EXPECT_TRUE(run("m.DeleteScenario('Harbour')").toBool());
    EXPECT_FALSE(run("m.IsScenario('Harbour')").toBool());
    // Deleting removes the store's entry only. The wrapper shares ownership of the record, so the
    // 80 set earlier is still there.
    EXPECT_EQ(80, run("s.TileSize").toNumber()) << "the wrapper keeps its record";
}

TEST_F(ScriptScenario, HomePositionCrossesInModelCoordinates)
{
    run("var s = new qvne.Scenario();");
    const auto record = qobject_cast<qvne::js::Scenario*>(run("s").toQObject())->record();

    // No document is active yet, so there is nothing to tell how model coordinates map to the
    // view's world. The call warns and leaves the home unset.
    run("s.SetHomePosition(new qvne.Vec3d(0, 0, 0), new qvne.Vec3d(90, 0, 100));");
    EXPECT_TRUE(log.contains(log4cplus::WARN_LOG_LEVEL, "missing document"));
    EXPECT_FALSE(record->isHomePositionInitialized());
    EXPECT_EQ(0, run("s.CameraPosition.x").toNumber());

    activate();
    log.clear();
    // The eye is valid and only the look-at is missing. Neither may be stored, or the home would
    // be half set.
    run("s.SetHomePosition(new qvne.Vec3d(0, 0, 0), null);");
    EXPECT_TRUE(log.contains(log4cplus::WARN_LOG_LEVEL, "missing argument: camLookAt"));
    EXPECT_FALSE(record->isHomePositionInitialized());

    // The model is in longitude and latitude: on the equator the geocentric axes are known.
    run("s.SetHomePosition(new qvne.Vec3d(0, 0, 0), new qvne.Vec3d(90, 0, 100));");
    ASSERT_TRUE(record->isHomePositionInitialized());
    // Longitude 0, latitude 0, height 0 lies on the geocentric x axis at the WGS 84 equatorial
    // radius, 6378137 m.
    EXPECT_NEAR(6378137.0, record->getCameraPosition()[0], 1e-3);
    EXPECT_NEAR(0, record->getCameraPosition()[1], 1e-3);
    // Longitude 90 on the equator lies on the y axis, and the height of 100 adds to the radius:
    // 6378137 + 100 = 6378237.
    EXPECT_NEAR(6378237.0, record->getCameraLookAt()[1], 1e-3);
    EXPECT_NEAR(0, record->getCameraLookAt()[0], 1e-3);
    // The script getters convert back, so the script reads the longitude and height it passed in
    // although the record holds geocentric metres. The tolerances differ because x is in degrees
    // and z in metres.
    EXPECT_NEAR(90, run("s.CameraLookAt.x").toNumber(), 1e-9);
    EXPECT_NEAR(100, run("s.CameraLookAt.z").toNumber(), 1e-6);
}

TEST_F(ScriptScenario, EveryPublishGetsAFreshFolderSoTheSameNamePublishesAgain)
{
    // As the pipeline does, a run refuses a target that exists already.
    QStringList names;
    // Stands in for the pipeline and notes each request as one line, such as "Plan|acc|7|1|90":
    // name, account, group, public flag as 1 or 0, and the tile size. The last shows that the
    // wrapper's own record was handed over.
    kvo::Scenario::setPublisher([&names](const kvo::Scenario& scenario,
                                         const kvo::Scenario::PublishRequest& request,
                                         std::wstring& packagePath) {
        names << QString::fromStdWString(request.name) + QLatin1Char('|') +
                     QString::fromStdWString(request.accountId) + QLatin1Char('|') +
                     QString::number(request.groupId) + QLatin1Char('|') + QString::number(request.isPublic) +
                     QLatin1Char('|') + QString::number(scenario.getTileSize());
        const QString folder =
            QString::fromStdWString(request.workFolder) + "/" + QString::fromStdWString(request.name);
        // The target depends only on the work folder and the name. Two runs named "Plan" can both
        // succeed only if each gets a work folder of its own.
        const QString zip = folder + "/" + QString::fromStdWString(request.name) + ".zip";
        if (QFile::exists(zip) || !QDir().mkpath(folder)) {
            return kvo::Scenario::Failed;
        }
        QFile file(zip);
        if (!file.open(QIODevice::WriteOnly)) {
            return kvo::Scenario::Failed;
        }
        file.write("PK");
        // This path is what Publish returns to the script.
        packagePath = zip.toStdWString();
        return kvo::Scenario::Succeeded;
    });
    run("var s = new qvne.Scenario(); s.TileSize = 90;");
    const QString first = run("s.Publish('Plan', 'acc', 7, true)").toString();
    // The fourth argument is left out here and arrives as false, hence the 0 in the second
    // expected line.
    const QString second = run("s.Publish('Plan', 'acc', 7)").toString();
    // The publisher is static and this one refers to the local names list, so it must be taken out
    // before the test returns.
    kvo::Scenario::setPublisher(nullptr);
    EXPECT_EQ(QStringList({"Plan|acc|7|1|90", "Plan|acc|7|0|90"}), names);
    ASSERT_FALSE(first.isEmpty());
    ASSERT_FALSE(second.isEmpty());
    EXPECT_NE(first, second);
    EXPECT_TRUE(QFile::exists(first) && QFile::exists(second));
    // In the host's temporary folder, named for this process until a later run sweeps it.
    const QDir temp(QString::fromStdWString(kvo::File::TempPath()));
    const QString ours = QStringLiteral("scenario-%1-*").arg(QCoreApplication::applicationPid());
    // The package is at run folder/Plan/Plan.zip. absolutePath() drops the file name, and "/.."
    // cleaned by cleanPath drops "Plan", which leaves the run folder.
    const QFileInfo runFolder(QDir::cleanPath(QFileInfo(first).absolutePath() + "/.."));
    EXPECT_EQ(temp.absolutePath(), runFolder.absolutePath());
    EXPECT_TRUE(QDir::match(ours, runFolder.fileName())) << first.toStdString();
    // A successful run leaves its folder in place for the caller, so the test removes both itself,
    // before the listing below is taken.
    for (const QString& package : {first, second}) {
        QDir(QFileInfo(package).absolutePath() + "/..").removeRecursively();
    }

    // A refused name never reaches the pipeline, gives "" and leaves no folder behind.
    const QStringList before = temp.entryList({ours}, QDir::Dirs);
    EXPECT_EQ("", run("s.Publish('../Plan', 'acc', 7)").toString());
    EXPECT_EQ(2, names.size());
    EXPECT_EQ(before, temp.entryList({ours}, QDir::Dirs));
}

TEST_F(ScriptScenario, AFailureThatEscapesThePipelineIsAFailedRunNotAnEndOfTheHost)
{
    // Before, the exception passed through the host's wait into the slot and ended the process.
    kvo::Scenario::setPublisher(
        [](const kvo::Scenario&, const kvo::Scenario::PublishRequest&,
           std::wstring&) -> kvo::Scenario::StatusResult { throw std::runtime_error("disk on fire"); });
    // Throws an int, which no handler for std::exception can catch. It needs the catch-all path,
    // and so the message has no reason to quote.
    kvo::Scenario::setPreviewer([](const kvo::Scenario&, const std::wstring&, const std::wstring&,
                                   const std::wstring&) -> bool { throw 42; });
    const QDir temp(QString::fromStdWString(kvo::File::TempPath()));
    const QString ours = QStringLiteral("scenario-%1-*").arg(QCoreApplication::applicationPid());
    const QStringList before = temp.entryList({ours}, QDir::Dirs);
    log.clear();
    // Must exist before the failing calls, as each of them opens a message box; it also records
    // them in order.
    ymrtest::MessageBoxAnswerer boxes;
    run("var s = new qvne.Scenario();");
    EXPECT_EQ("", run("s.Publish('Plan', 'acc', 7)").toString());
    EXPECT_FALSE(run("s.Preview('Plan', '/tmp/none.qmsz', '')").toBool());
    kvo::Scenario::setPublisher(nullptr);
    kvo::Scenario::setPreviewer(nullptr);
    EXPECT_TRUE(log.contains(log4cplus::ERROR_LOG_LEVEL, "The scenario package failed: disk on fire"));
    EXPECT_TRUE(log.contains(log4cplus::ERROR_LOG_LEVEL,
                             "The scenario package failed: an unclassified exception occurred."));
    // Told as the service's publishing tells it: a box with the reason (a log line without a user).
    const QString text = "The scenario package could not be created:\n\nThe scenario package failed: ";
    // Each entry is the box's title and its text joined by "|". Publish and Preview share the text
    // but have titles of their own.
    EXPECT_EQ(QStringList({"Publish Scenario Failed|" + text + "disk on fire",
                           "Export Scenario Failed|" + text + "an unclassified exception occurred."}),
              boxes.seen());
    EXPECT_EQ(before, temp.entryList({ours}, QDir::Dirs)) << "the failed run's folder is gone";
}

// The publishing pipeline for real, over a georeferenced model with the viewer's resources.
class ScriptScenarioPackages : public ScriptScenario
{
protected:
    void SetUp() override
    {
        // Calls the base fixture directly and leaves out ScriptScenario::SetUp, which would create
        // a default model; this one needs a coordinate system and a boundary. Steps added to
        // ScriptScenario::SetUp must be repeated here if these tests need them. The script-side
        // ScenarioManager is not installed.
        ymrtest::ModelFixture::SetUp();
        // Temporary files of these runs are directed into the test's own root. The former value is
        // kept for TearDown.
        m_oldTmp = qgetenv("TMPDIR");
        qputenv("TMPDIR", QString::fromStdWString(root + L"tmp").toUtf8());
        ASSERT_TRUE(QDir().mkpath(QString::fromStdWString(root + L"tmp")));
        ASSERT_TRUE(kvo::File::CopyDir(YMR_MOBILE_TEMPLATE, resources + L"Mobile",
                                       kvo::File::Files | kvo::File::Recursive));
        kvo::api::NewCityModelConfig config;
        config.modelCSCode = L"UTM84-32N";
        // An area of 500 m by 300 m in UTM zone 32N, given as minimum and maximum easting and
        // northing.
        config.boundary = ymr::makeBox2d(465000, 5247000, 465500, 5247300);
        m_model = createModel(L"Town", config);
        ASSERT_TRUE(m_model);
        m_app.SetResourceFolder(QString::fromStdWString(resources));
        kvo::ScenarioManager::Instance()->initialize(m_model.get());
        qvne::js::installGeometry(m_engine);
        qvne::js::Scenario::install(m_engine);
        activate();
        // activate() makes a document without a view; the export needs one for the default home
        // camera and the thumbnail.
        m_document->SetView(std::make_unique<kvo::KvoView>());
        m_out = QString::fromStdWString(root) + "out/";
    }
    void TearDown() override
    {
        ScriptScenario::TearDown();
        qputenv("TMPDIR", m_oldTmp);
    }

    // A building at the model's centre whose 3D model (in the model's Resources folder) has one
    // material with texture.
    void addKiosk(const QString& texture)
    {
        // ASSERT macros return from the function they stand in, so this helper has to return void.
        kvo::Database* db = m_model->Db();
        kvo::SffFile kiosk;
        kiosk.materials.push_back({{{1, 1, 1, 1}}, texture.toStdWString()});
        kvo::SffFile::Mesh mesh;
        // One triangle is enough geometry: the two assignments below make it 4 units along x and 3
        // along z.
        mesh.vertices.resize(3);
        mesh.vertices[1].position[0] = 4;
        mesh.vertices[2].position[2] = 3;
        mesh.indices = {0, 1, 2};
        kiosk.meshes.push_back(mesh);
        ASSERT_TRUE(kvo::File::CheckCreateDirectory(db->FilesPath() + L"Resources"));
        // The same file is named as "/Resources/kiosk.sff" in the model URI below, relative to the
        // database's files folder. Change both together.
        ASSERT_TRUE(kiosk.write(db->FilesPath() + L"Resources/kiosk.sff"));
        kvo::CityFeature building(db, std::wstring(L"Buildings"));
        building.setGeometry(kvo::GeometryBuffer::FromWkt(
            L"POLYGON ((465100 5247100, 465120 5247100, 465120 5247120, 465100 5247120, 465100 5247100))"));
        building.setModelUri(L"/Resources/kiosk.sff");
        ymr::Mat4d at = ymr::Mat4d::identity();
        // The translation sits in the last column. It puts the model at (465110, 5247110), the
        // middle of the 20 m by 20 m footprint set above.
        at(0, 3) = 465110;
        at(1, 3) = 5247110;
        building.setMat4d(L"ModelTransform", at);
        ASSERT_GT(building.insert(), 0);
        // The layer covers the Buildings class, to which the feature just inserted belongs.
        kvo::Layer layer(db);
        layer.setName(L"Buildings");
        layer.setClassNames(L"Buildings");
        layer.setNamePrefix(L"B");
        ASSERT_GT(layer.insert(), 0);
    }

    QString m_out;
    QByteArray m_oldTmp;
};

TEST_F(ScriptScenarioPackages, PreviewWritesTheFilesAndPublishWorksTwiceUnderOneName)
{
    const auto record =
        qobject_cast<qvne::js::Scenario*>(
            run("var s = new qvne.Scenario(); s.Description = 'Quay and old town'; s").toQObject())
            ->record();
    // A reference to the view's live camera, so reading it after the export shows whether the
    // export put it back.
    kvo::RGXCamera& camera = m_document->GetView()->graphicsContext()->camera();
    const double start[3] = {4.4e6, 7.0e5, 4.6e6}, target[3] = {4.39e6, 7.0e5, 4.59e6}, up[3] = {0, 0, 1};
    camera.setViewPoint(start, target, up);
    const QString mobile = m_out + "Harbour.qmsz";
    // Both paths are given to one arg() call, which replaces them in a single pass, so a "%"
    // sequence inside the first path is not taken for a placeholder.
    const QString call = QStringLiteral("s.Preview('Harbour', '%1', '%2')").arg(mobile, m_out + "web/");
    ASSERT_TRUE(run(call).toBool());
    EXPECT_GT(QFileInfo(mobile).size(), 0);
    QFile metadata(m_out + "web/Harbour/Harbour/metadata.json");
    ASSERT_TRUE(metadata.open(QIODevice::ReadOnly));
    EXPECT_TRUE(metadata.readAll().contains("Quay and old town")) << "the wrapper's record was exported";
    EXPECT_TRUE(QFileInfo::exists(m_out + "web/Harbour/Harbour/html/index.html"));
    // The identical call now finds the package and the web folder of the first run, and must
    // refuse rather than overwrite them.
    EXPECT_FALSE(run(call).toBool()) << "existing targets are not replaced";

    // The export gave the record the default home camera and a picture of its home view, and the
    // view went back to where it was.
    EXPECT_TRUE(record->isHomePositionInitialized());
    // The record holds the thumbnail as base64 text of a PNG, so it is decoded in two steps before
    // its size can be checked.
    const QImage thumbnail = QImage::fromData(
        QByteArray::fromBase64(QByteArray::fromStdString(record->getHomeThumbnail())), "PNG");
    EXPECT_EQ(QSize(128, 128), thumbnail.size());
    double eye[3];
    camera.getEyePosition(eye);
    // Compared exactly and not within a tolerance: the camera must get its old values back, not
    // recomputed ones.
    EXPECT_EQ(std::vector<double>(start, start + 3), std::vector<double>(eye, eye + 3));
    // A thumbnail already there is kept: no picture is taken.
    record->setHomeThumbnail("kept");

    // The name already used by Preview, and then used twice here, is no obstacle because Publish
    // works in a fresh folder each time.
    const QString first = run("s.Publish('Harbour', 'acc-42', 7)").toString();
    const QString second = run("s.Publish('Harbour', 'acc-42', 7, true)").toString();
    ASSERT_FALSE(first.isEmpty());
    ASSERT_FALSE(second.isEmpty());
    EXPECT_NE(first, second);
    EXPECT_GT(QFileInfo(first).size(), 0);
    EXPECT_GT(QFileInfo(second).size(), 0);
    EXPECT_EQ("kept", record->getHomeThumbnail());
}

// A building whose model has its texture in a folder outside the model's: the package is made
// without it, and the run says so (the file and the setting that lets it in) in its result and as
// a warning; once the folder is listed as a resource library, the texture is packaged.
TEST_F(ScriptScenarioPackages, PublishNamesWhatItLeftOutAndTakesTheResourceLibraries)
{
    // The folder lies beside the model's folder, not in it, which is what makes the texture a
    // foreign resource.
    const QString library = QString::fromStdWString(kvo::File::TempPath()) + "library";
    ASSERT_TRUE(QDir().mkpath(library));
    QImage bark(8, 8, QImage::Format_RGB32);
    bark.fill(qRgb(120, 80, 40));
    const QString texture = library + "/bark.png";
    ASSERT_TRUE(bark.save(texture));
    // The texture goes into the material as an absolute path, so the export can find the file and
    // must decide whether it may be packaged.
    addKiosk(texture);

    ymrtest::MessageBoxAnswerer boxes;
    run("var s = new qvne.Scenario();");
    ASSERT_FALSE(run("s.Publish('Kiosk', 'acc-42', 7)").toString().isEmpty());
    EXPECT_EQ(QStringList({texture}), run("s.ResourcesLeftOut").toVariant().toStringList());
    // One box for the whole run, not one for each resource.
    ASSERT_EQ(1, boxes.seen().size());
    EXPECT_TRUE(boxes.seen()[0].startsWith("Resources Left Out|")) << boxes.seen()[0].toStdString();
    EXPECT_TRUE(boxes.seen()[0].contains("\"ScenarioResourceLibraries\"")) << boxes.seen()[0].toStdString();
    EXPECT_TRUE(boxes.seen()[0].endsWith("\n\n" + texture)) << boxes.seen()[0].toStdString();
    // Without a user the same words go to the log.
    m_app.SetInteractive(false);
    // Without this, an earlier line could satisfy the checks below.
    log.clear();
    ASSERT_FALSE(run("s.Publish('Kiosk', 'acc-42', 7)").toString().isEmpty());
    EXPECT_TRUE(log.contains(log4cplus::WARN_LOG_LEVEL, "Resources Left Out"));
    EXPECT_TRUE(log.contains(log4cplus::WARN_LOG_LEVEL, texture.toStdString()));
    // Interactive again, because otherwise the final check for no boxes would pass without proving
    // anything.
    m_app.SetInteractive(true);
    boxes.clear();

    QTemporaryDir settingsDir;
    // An INI file in a temporary folder keeps the test away from the real user settings.
    QSettings settings(settingsDir.filePath("host.ini"), QSettings::IniFormat);
    settings.setValue("ScenarioResourceLibraries", QStringList({library}));
    m_app.SetSettings(&settings);
    const QString zip = run("s.Publish('Kiosk', 'acc-42', 7)").toString();
    // The application holds a pointer to a local object, so it is detached before settings goes
    // out of scope, and before the ASSERT that could return early.
    m_app.SetSettings(nullptr);
    ASSERT_FALSE(zip.isEmpty());
    // The list describes the latest run only: the same scenario object named the texture after the
    // earlier runs and is empty now.
    EXPECT_TRUE(run("s.ResourcesLeftOut").toVariant().toStringList().isEmpty());
    EXPECT_TRUE(boxes.seen().isEmpty()) << boxes.seen().join('\n').toStdString();
}

// A model's texture in the model's folder that is no image: the package shows the grey
// placeholder in its place, and the run names the texture in its result and in a warning.
TEST_F(ScriptScenarioPackages, PublishNamesTheTexturesItReplacedByThePlaceholder)
{
    const std::wstring broken = m_model->Db()->FilesPath() + L"Resources/broken.png";
    ASSERT_TRUE(kvo::File::CheckCreateDirectory(m_model->Db()->FilesPath() + L"Resources"));
    QFile bytes(QString::fromStdWString(broken));
    ASSERT_TRUE(bytes.open(QIODevice::WriteOnly));
    bytes.write("no image");
    // Closing flushes the bytes to disk, so the export reads the bad content and not an empty
    // file.
    bytes.close();
    // A bare file name this time, found beside kiosk.sff in the Resources folder, so the texture
    // belongs to the model.
    addKiosk("broken.png");

    ymrtest::MessageBoxAnswerer boxes;
    run("var s = new qvne.Scenario();");
    ASSERT_FALSE(run("s.Publish('Kiosk', 'acc-42', 7)").toString().isEmpty());
    // The two lists are kept apart: the file was found and allowed, so it is not left out, but it
    // could not be decoded and is therefore listed as replaced.
    EXPECT_TRUE(run("s.ResourcesLeftOut").toVariant().toStringList().isEmpty());
    const QString path = QString::fromStdWString(broken);
    EXPECT_EQ(QStringList({path}), run("s.TexturesReplaced").toVariant().toStringList());
    ASSERT_EQ(1, boxes.seen().size());
    // The title is the same as for resources left out; the sentence after it tells the two cases
    // apart.
    EXPECT_TRUE(boxes.seen()[0].startsWith("Resources Left Out|These textures could not be read;"))
        << boxes.seen()[0].toStdString();
    EXPECT_TRUE(boxes.seen()[0].endsWith("\n\n" + path)) << boxes.seen()[0].toStdString();
}

} // namespace
