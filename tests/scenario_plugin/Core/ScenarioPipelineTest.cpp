// The publishing pipeline over a model made by the test, with the repository's viewer template as
// the model's resources. Packages are read back with libzip's reader, JSON with nlohmann::json.

#include "scenario_plugin/Core/Scenario.h"
#include "scenario_plugin/Core/WorkerWait.h"

#include "VireoYMR/Core/Storyboard/Sequence.h"
#include "VireoYMR/Core/Storyboard/Shot.h"
#include "YMR_Core/File.h"
#include "YMR_Core/Mat.h"
#include "YMR_Core/Progress.h"
#include "YMR_Data/CityFeature.h"
#include "YMR_Data/Database.h"
#include "YMR_Data/Layer.h"
#include "YMR_Data/SchemaTemplate.h"
#include "YMR_Data/TerrainSurface.h"
#include "YMR_Fbx/SffFile.h"
#include "YMR_Framework/KvoApplication.h"
#include "YMR_Framework/KvoDocument.h"
#include "YMR_Framework/KvoView.h"
#include "YMR_Framework/ModelCity.h"
#include "YMR_Framework/Watermarks.h"
#include "YMR_Timeliner/Storyboard.h"
#include "YMR_Timeliner/TimelineModel.h"
#include "YMR_Tin/TinSurface.h"
#include "support/CoreModelFixture.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QImage>
#include <QTranslator>

#include <gtest/gtest.h>
#include <log4cplus/loglevel.h>
#include <nlohmann/json.hpp>
#include <zip.h>

#include <atomic>
#include <fstream>
#include <map>
#include <regex>
#include <set>

namespace {

using kvo::Scenario;
using nlohmann::json;

// Entry name to content of a zip archive given as bytes or as a file.
std::map<std::string, std::string> zipEntries(const std::string& bytes)
{
    std::map<std::string, std::string> entries;
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t* source = zip_source_buffer_create(bytes.data(), bytes.size(), 0, &error);
    zip_t* archive = source ? zip_open_from_source(source, ZIP_RDONLY | ZIP_CHECKCONS, &error) : nullptr;
    EXPECT_NE(nullptr, archive) << zip_error_strerror(&error);
    if (!archive) {
        zip_source_free(source);
        return entries;
    }
    for (zip_int64_t i = 0; i < zip_get_num_entries(archive, 0); ++i) {
        const auto index = static_cast<zip_uint64_t>(i);
        zip_stat_t st;
        zip_stat_index(archive, index, 0, &st);
        std::string content(static_cast<size_t>(st.size), '\0');
        zip_file_t* file = zip_fopen_index(archive, index, 0);
        zip_fread(file, content.data(), st.size);
        zip_fclose(file);
        entries[zip_get_name(archive, index, ZIP_FL_ENC_RAW)] = content;
    }
    zip_close(archive);
    return entries;
}

std::string fileBytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll().toStdString() : std::string();
}

std::map<std::string, std::string> zipFile(const QString& path)
{
    return zipEntries(fileBytes(path));
}

bool anyEndsWith(const std::map<std::string, std::string>& entries, const std::string& suffix)
{
    for (const auto& entry : entries) {
        if (entry.first.size() >= suffix.size() &&
            entry.first.compare(entry.first.size() - suffix.size(), suffix.size(), suffix) == 0) {
            return true;
        }
    }
    return false;
}

bool anyStartsWith(const std::map<std::string, std::string>& entries, const std::string& prefix)
{
    for (const auto& entry : entries) {
        if (entry.first.rfind(prefix, 0) == 0) {
            return true;
        }
    }
    return false;
}

// Every file under a folder, relative to it.
std::set<QString> filesUnder(const QString& folder)
{
    std::set<QString> files;
    QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        files.insert(QDir(folder).relativeFilePath(it.next()));
    }
    return files;
}

// The model's area: 500 m by 300 m in zone 32 north, near Zürich.
constexpr double X0 = 465000, Y0 = 5247000;

std::wstring square(double x0, double y0, double x1, double y1)
{
    const auto p = [](double x, double y) {
        return std::to_wstring(X0 + x) + L" " + std::to_wstring(Y0 + y);
    };
    return L"POLYGON ((" + p(x0, y0) + L", " + p(x1, y0) + L", " + p(x1, y1) + L", " + p(x0, y1) + L", " +
           p(x0, y0) + L"))";
}

class ScenarioPipeline : public ymrtest::ModelFixture
{
protected:
    void SetUp() override
    {
        ymrtest::ModelFixture::SetUp();
        // The runs' temporary folders go under the test's own folder.
        m_oldTmp = qgetenv("TMPDIR");
        qputenv("TMPDIR", QString::fromStdWString(root + L"tmp").toUtf8());
        ASSERT_TRUE(QDir().mkpath(QString::fromStdWString(root + L"tmp")));
        ASSERT_TRUE(kvo::File::CopyDir(YMR_MOBILE_TEMPLATE, resources + L"Mobile",
                                       kvo::File::Files | kvo::File::Recursive));

        // The built-in classes and one of annotations.
        std::string schema = kvo::SchemaTemplate::builtInTemplate();
        schema.insert(schema.rfind(']'), R"(, {"name": "Labels", "classType": 213, "columns": [
            {"name": "Name", "type": "text"}, {"name": "Text", "type": "text"}]})");
        std::ofstream(kvo::W2U(root + L"schema.json")) << schema;
        kvo::api::NewCityModelConfig config;
        config.schemaTemplateFile = root + L"schema.json";
        config.modelCSCode = modelCS();
        config.boundary.min = {{X0, Y0}};
        config.boundary.max = {{X0 + 500, Y0 + 300}};
        model = createModel(L"Town", config);
        ASSERT_TRUE(model);
        addContent(*model->Db());

        app.SetResourceFolder(QString::fromStdWString(resources));
        document.SetCityModel(
            std::make_unique<kvo::ModelCity>(std::shared_ptr<kvo::Database>(model, model->Db())));
        app.SetActiveDocument(&document);

        scenario.setTileSize(200);
        // Text that JSON, HTML and script readers must each get back as it was.
        scenario.setDescription(
            L"Quay and \"old\" town \u00e4 </script> & \\ \u2028 \U0001F6A2 \u05D0\u05D1");
        scenario.setUserName(L"Ada \u202Eevil");
        out = QString::fromStdWString(root) + "out/";
        ASSERT_TRUE(QDir().mkpath(out));
    }
    void TearDown() override
    {
        app.SetActiveDocument(nullptr);
        qputenv("TMPDIR", m_oldTmp);
    }
    virtual std::wstring modelCS() const { return L"UTM84-32N"; }
    QString tmpRoot() const { return QString::fromStdWString(root) + "tmp/"; }

    // A sloped terrain over the area, two buildings (one with a textured model of its own), a
    // label, and the layers "P" (ground and buildings), "B" (buildings) and "A" (labels).
    static void addContent(kvo::Database& db)
    {
        const std::wstring files = db.FilesPath();
        ASSERT_TRUE(kvo::File::CheckCreateDirectory(files + L"Resources/kiosk"));
        std::vector<kvo::TinSurface::Point3> corners;
        const auto point = [](double x, double y) {
            return kvo::TinSurface::Point3{{X0 + x, Y0 + y, 10.0 + 0.02 * x + 0.01 * y}};
        };
        for (double x = 0; x < 500; x += 100) {
            for (double y = 0; y < 300; y += 100) {
                corners.insert(corners.end(), {point(x, y), point(x + 100, y), point(x + 100, y + 100)});
                corners.insert(corners.end(), {point(x, y), point(x + 100, y + 100), point(x, y + 100)});
            }
        }
        ASSERT_TRUE(kvo::TinSurface::CreateFromTriangles(corners, files + L"Resources/ground.qcvl"));
        kvo::TerrainSurface ground(&db);
        ground.setUri(L"/Resources/ground.qcvl");
        ground.setGeometry(kvo::GeometryBuffer::FromWkt(square(0, 0, 500, 300)));
        ASSERT_GT(ground.insert(), 0);

        kvo::SffFile kiosk;
        kiosk.materials.push_back({{{1, 1, 1, 1}}, L"wood.png"});
        kvo::SffFile::Mesh mesh;
        mesh.vertices.resize(3);
        mesh.vertices[1].position[0] = 4;
        mesh.vertices[2].position[2] = 3;
        mesh.indices = {0, 1, 2};
        kiosk.meshes.push_back(mesh);
        ASSERT_TRUE(kiosk.write(files + L"Resources/kiosk/kiosk.sff"));
        QImage wood(8, 8, QImage::Format_ARGB32);
        wood.fill(qRgba(150, 90, 40, 255));
        ASSERT_TRUE(wood.save(QString::fromStdWString(files + L"Resources/kiosk/wood.png")));

        for (int i = 0; i < 2; ++i) {
            kvo::CityFeature building(&db, std::wstring(L"Buildings"));
            building.setGeometry(kvo::GeometryBuffer::FromWkt(i == 0 ? square(100, 100, 120, 120)
                                                                     : square(350, 210, 380, 240)));
            building.setDouble(L"RoofHeight", 5);
            if (i == 1) {
                building.setModelUri(L"/Resources/kiosk/kiosk.sff");
                ymr::Mat4d at = ymr::Mat4d::identity();
                at(0, 3) = X0 + 360;
                at(1, 3) = Y0 + 220;
                at(2, 3) = 20;
                building.setMat4d(L"ModelTransform", at);
            }
            ASSERT_GT(building.insert(), 0);
        }
        kvo::CityFeature label(&db, std::wstring(L"Labels"));
        label.setGeometry(kvo::GeometryBuffer::FromWkt(L"POINT Z (" + std::to_wstring(X0 + 110) + L" " +
                                                       std::to_wstring(Y0 + 110) + L" 20)"));
        label.setText(L"Text", L"Town <hall>");
        ASSERT_GT(label.insert(), 0);

        const wchar_t* layers[][3] = {{L"Ground and buildings", L"TerrainSurfaces;Buildings", L"P"},
                                      {L"Buildings", L"Buildings", L"B"},
                                      {L"Labels", L"Labels", L"A"}};
        for (const auto& entry : layers) {
            kvo::Layer layer(&db);
            layer.setName(entry[0]);
            layer.setClassNames(entry[1]);
            layer.setNamePrefix(entry[2]);
            ASSERT_GT(layer.insert(), 0);
        }
    }

    kvo::KvoApplication app;
    kvo::KvoDocument document{"Town", "Town.sqlite"};
    kvo::api::CoreCityModelPtr model;
    Scenario scenario;
    QString out;
    QByteArray m_oldTmp;
};

TEST_F(ScenarioPipeline, PublishGivesOneZipOfTheMobileAndWebPackages)
{
    // A view whose animation the run pauses, and a storyboard of two shots, 3 s in all, to tour.
    document.SetView(std::make_unique<kvo::KvoView>());
    auto storyboard = std::make_unique<kvo::Storyboard>(L"Quay </script>\u2028\U0001F6A2");
    storyboard->sequence().SetPathMode(0);
    for (double x : {100.0, 300.0}) {
        Vireo::CameraPose pose;
        pose.eye = Vireo::Vector3(X0 + x, Y0 + 100, 120);
        pose.target = Vireo::Vector3(X0 + 250, Y0 + 150, 10);
        pose.up = Vireo::Vector3(0, 0, 1);
        auto* shot = new Vireo::Shot(pose);
        shot->duration = 1.5;
        storyboard->sequence().AppendShot(shot);
    }
    scenario.setTimelineStoryboards({document.GetTimeline()->addStoryboard(std::move(storyboard))});

    // Layer labels in the user's language: the buildings' class name and the ground's.
    struct German : QTranslator
    {
        bool isEmpty() const override { return false; }
        QString translate(const char* context, const char* source, const char*, int) const override
        {
            if (qstrcmp(context, "kvo::SchemaTranslator") == 0 && qstrcmp(source, "Buildings") == 0) {
                return QString::fromUtf8("Geb\xC3\xA4ude");
            }
            return qstrcmp(context, "kvo::Scenario") == 0 && qstrcmp(source, "Ground") == 0 ? "Boden"
                                                                                            : QString();
        }
    } german;
    QCoreApplication::installTranslator(&german);

    Scenario::PublishRequest request;
    request.name = L"Harbour";
    request.accountId = L"acc-42";
    request.groupId = 7;
    request.isPublic = true;
    request.workFolder = out.toStdWString();
    std::wstring package;
    ASSERT_EQ(Scenario::Succeeded, scenario.publish(package, request));
    QCoreApplication::removeTranslator(&german);
    EXPECT_EQ((out + "Harbour/Harbour.zip").toStdWString(), package);

    const auto outer = zipFile(QString::fromStdWString(package));
    ASSERT_EQ((std::set<std::string>{"Web.zip", "iOS.qmsz"}),
              (std::set<std::string>{outer.begin()->first, std::next(outer.begin())->first}));
    ASSERT_EQ(2u, outer.size());
    EXPECT_FALSE(QFileInfo::exists(out + "Harbour/Harbour")) << "the scenario folder is gone";
    EXPECT_TRUE(filesUnder(out + "Harbour/Scenario").empty()) << "the packages were only assembled there";

    const auto mobile = zipEntries(outer.at("iOS.qmsz"));
    const auto web = zipEntries(outer.at("Web.zip"));
    EXPECT_FALSE(anyEndsWith(mobile, ".dds"));
    EXPECT_FALSE(anyStartsWith(mobile, "html/"));
    EXPECT_FALSE(anyEndsWith(web, ".pvr"));
    ASSERT_TRUE(web.count("html/index.html"));
    const std::string page = web.at("html/index.html");
    EXPECT_NE(std::string::npos, page.find("\"/static/webviewer/viewer.js\""));
    EXPECT_EQ(std::string::npos, page.find("%SHARED_RESOURCES%"));
    EXPECT_FALSE(anyStartsWith(web, "html/shared/")) << "the service serves the shared resources";

    ASSERT_TRUE(mobile.count("scenario.json") && mobile.count("metadata.json"));
    const json info = json::parse(mobile.at("scenario.json"));
    EXPECT_EQ("UTM84-32N", info["CS"]);
    EXPECT_EQ(json::array({X0, Y0, 0.0}), info["Origin"]) << "the area's minimum corner";
    EXPECT_EQ(3, info["Tiling"]["Columns"]);
    EXPECT_EQ(2, info["Tiling"]["Rows"]);
    EXPECT_EQ(6u, info["Tiling"]["Layers"]["P"].size());
    EXPECT_EQ("Geb\xC3\xA4ude", info["LayerLabels"]["B"]);
    EXPECT_EQ("Boden", info["LayerLabels"]["P"]);
    ASSERT_EQ(36u, info["RevGuid"].get<std::string>().size());

    // Tiles, ground image and height field lie in the revision's data folder of both packages,
    // each texture in the form of its package.
    const std::string data = "data/" + info["RevGuid"].get<std::string>() + "/";
    for (int row = 0; row < 2; ++row) {
        for (int column = 0; column < 3; ++column) {
            const std::string tile =
                data + "P_" + std::to_string(row) + "_" + std::to_string(column) + ".sff";
            EXPECT_TRUE(mobile.count(tile) && web.count(tile)) << tile;
        }
    }
    EXPECT_TRUE(mobile.count(data + "lod.rgb.pvr"));
    EXPECT_TRUE(web.count(data + "lod.rgb.dds"));
    ASSERT_TRUE(mobile.count(data + "hf.grd") && web.count(data + "hf.grd"));
    const std::string heights = mobile.at(data + "hf.grd");
    EXPECT_EQ("HFGD", heights.substr(0, 4));
    EXPECT_EQ(128, static_cast<unsigned char>(heights.at(8)));
    EXPECT_TRUE(anyEndsWith(web, ".dds") && anyEndsWith(mobile, ".pvr")) << "the kiosk's texture too";
    EXPECT_TRUE(mobile.count(data + "avatar/avatar.sff"));
    const json tour = info["Reelcast"]["Sequences"];
    ASSERT_EQ(1u, tour.size());
    EXPECT_EQ("Quay </script>\u2028\U0001F6A2", tour[0]["Name"]);
    const std::string thumbnail = data + tour[0]["Thumbnail"].get<std::string>();
    ASSERT_TRUE(mobile.count(thumbnail));
    EXPECT_EQ(QSize(192, 144),
              QImage::fromData(QByteArray::fromStdString(mobile.at(thumbnail)), "PNG").size());
    // 3 s at 10 frames per second, the clock summed in single precision: t = 0 to 2.9999993.
    ASSERT_EQ(1u, tour[0]["Shots"].size());
    EXPECT_EQ(31u, tour[0]["Shots"][0]["Cameras"].size());
    EXPECT_FALSE(document.GetView()->isAnimationPaused()) << "every pause of the run was undone";

    const json meta = json::parse(mobile.at("metadata.json"))["Scenario"];
    EXPECT_EQ("Harbour", meta["Name"]);
    EXPECT_EQ("Quay and \"old\" town \xC3\xA4 </script> & \\ \u2028 \U0001F6A2 \u05D0\u05D1",
              meta["Description"]);
    EXPECT_EQ("Ada \u202Eevil", meta["CreationAuthor"]);
    EXPECT_EQ(true, meta["Public"]);
    EXPECT_EQ("acc-42", meta["AccountId"]);
    EXPECT_EQ(7, meta["GroupId"]);
    EXPECT_EQ("", meta["HomeThumbnail"]);
    EXPECT_EQ(1.0, meta["Revision"]["Version"]);
    // What the run wrote before metadata.json: the mobile package less metadata.json and the
    // ".pvr" files (the count was taken with both texture forms present).
    size_t files = 0, size = 0;
    for (const auto& entry : mobile) {
        if (entry.first != "metadata.json") {
            ++files;
            size += entry.second.size();
        }
    }
    for (const auto& entry : web) {
        if (entry.first.size() > 4 && entry.first.compare(entry.first.size() - 4, 4, ".dds") == 0) {
            ++files;
            size += entry.second.size();
        }
    }
    EXPECT_EQ(files, meta["Files"].get<size_t>());
    EXPECT_EQ(size, meta["Size"].get<size_t>());
    // The area of interest in longitude and latitude: near Zürich.
    const json bbox = meta["RegionGeometry"]["BBox"];
    ASSERT_EQ(4u, bbox.size());
    EXPECT_NEAR(8.54, bbox[0].get<double>(), 0.02);
    EXPECT_NEAR(47.37, bbox[1].get<double>(), 0.02);
    EXPECT_GT(bbox[2].get<double>(), bbox[0].get<double>());
    EXPECT_GT(bbox[3].get<double>(), bbox[1].get<double>());

    // A second run into the same folder finds its target there and writes nothing.
    EXPECT_EQ(Scenario::Failed, scenario.publish(package, request));
    EXPECT_TRUE(package.empty());
    EXPECT_TRUE(log.contains(log4cplus::ERROR_LOG_LEVEL, "Scenario target directory '"));
    EXPECT_EQ(std::set<QString>{"Harbour/Harbour.zip"}, filesUnder(out));
}

TEST_F(ScenarioPipeline, ACancelledRunReturnsTwoAndLeavesNothing)
{
    ASSERT_TRUE(QDir().mkpath(out + "web"));
    kvo::Progress::Listener cancel;
    cancel.interrupted = [] { return true; };
    const kvo::Progress::Listener previous = kvo::Progress::SetListener(cancel);
    Scenario::PublishRequest request;
    request.name = L"Harbour";
    request.workFolder = out.toStdWString();
    std::wstring package = L"stale";
    const Scenario::StatusResult published = scenario.publish(package, request);
    const bool previewed = scenario.preview(L"Harbour", L"", out.toStdWString() + L"web/");
    kvo::Progress::SetListener(previous);

    EXPECT_EQ(Scenario::Cancelled, published);
    EXPECT_TRUE(package.empty());
    EXPECT_FALSE(previewed);
    EXPECT_EQ(QStringList{"web"}, QDir(out).entryList(QDir::AllEntries | QDir::NoDotAndDotDot))
        << "no ground image, height field or half-made package is left";
    EXPECT_TRUE(QDir(out + "web").entryList(QDir::AllEntries | QDir::NoDotAndDotDot).isEmpty());
    EXPECT_TRUE(filesUnder(tmpRoot()).empty());
}

TEST_F(ScenarioPipeline, PreviewWritesTheChosenPackages)
{
    const std::wstring web = out.toStdWString() + L"web/";
    const QString mobile = out + "Harbour.qmsz";

    // Web only: the unpacked folder with the page and its shared resources.
    ASSERT_TRUE(scenario.preview(L"Harbour", L"", web));
    const QString folder = out + "web/Harbour/Harbour/";
    const std::string page = fileBytes(folder + "html/index.html");
    EXPECT_NE(std::string::npos, page.find("\"shared/viewer.js\""));
    EXPECT_TRUE(QFileInfo::exists(folder + "html/shared/viewer.js"));
    EXPECT_TRUE(QFileInfo::exists(folder + "scenario.json"));
    EXPECT_TRUE(QFileInfo::exists(folder + "metadata.json"));
    const json meta = json::parse(fileBytes(folder + "metadata.json"))["Scenario"];
    EXPECT_FALSE(meta.contains("AccountId"));
    EXPECT_FALSE(meta.contains("GroupId"));
    EXPECT_EQ(false, meta["Public"]);
    // The same web target again is refused.
    EXPECT_FALSE(scenario.preview(L"Harbour", L"", web));
    EXPECT_TRUE(log.contains(log4cplus::ERROR_LOG_LEVEL, "Web scenario target directory '"));

    // Mobile only: one file, assembled in a temporary folder that is gone afterwards.
    ASSERT_TRUE(scenario.preview(L"Harbour", mobile.toStdWString(), L""));
    const auto entries = zipFile(mobile);
    EXPECT_TRUE(entries.count("scenario.json"));
    EXPECT_FALSE(anyEndsWith(entries, ".dds"));
    EXPECT_FALSE(anyStartsWith(entries, "html/"));
    EXPECT_TRUE(filesUnder(tmpRoot()).empty());
    // An existing package file is refused before anything is written.
    const std::wstring other = out.toStdWString() + L"other/";
    EXPECT_FALSE(scenario.preview(L"Harbour", mobile.toStdWString(), other));
    EXPECT_TRUE(log.contains(log4cplus::ERROR_LOG_LEVEL, "iOS scenario file '"));
    EXPECT_FALSE(QFileInfo::exists(QString::fromStdWString(other)));

    // Both: the package without the page, the folder with it.
    const QString both = out + "both.qmsz";
    ASSERT_TRUE(scenario.preview(L"Pier", both.toStdWString(), other));
    EXPECT_FALSE(anyStartsWith(zipFile(both), "html/"));
    EXPECT_TRUE(QFileInfo::exists(out + "other/Pier/Pier/html/index.html"));
    EXPECT_TRUE(QFileInfo::exists(out + "other/Pier/Pier/html/shared/viewer.css"));

    // Neither path: nothing to do.
    EXPECT_FALSE(scenario.preview(L"Harbour", L"", L""));

    // A chosen storyboard that the document's timeline no longer holds: no package without its
    // tour, and the log names it.
    scenario.setTimelineStoryboards({7});
    EXPECT_FALSE(scenario.preview(L"Tour", both.toStdWString() + L"2", out.toStdWString() + L"tour/"));
    EXPECT_TRUE(log.contains(log4cplus::ERROR_LOG_LEVEL,
                             "The scenario's storyboard 7 is not in the document's timeline"));
    EXPECT_FALSE(QFileInfo::exists(out + "tour"));
    EXPECT_FALSE(QFileInfo::exists(both + "2"));
}

// A preview into a folder whose parents did not exist makes them; when it fails it removes them
// again, and nothing of a parent that was there before.
TEST_F(ScenarioPipeline, AFailedPreviewRemovesTheFoldersItMadeAndOnlyThose)
{
    ASSERT_TRUE(QDir().mkpath(out + "kept/inner"));
    {
        QFile note(out + "kept/note.txt");
        ASSERT_TRUE(note.open(QIODevice::WriteOnly));
        note.write("mine");
    }
    kvo::Progress::Listener cancel;
    cancel.interrupted = [] { return true; };
    const kvo::Progress::Listener previous = kvo::Progress::SetListener(cancel);
    const bool deep = scenario.preview(L"Harbour", L"", out.toStdWString() + L"new/deeper/");
    const bool beside = scenario.preview(L"Harbour", L"", out.toStdWString() + L"kept/new/");
    const bool inside = scenario.preview(L"Harbour", L"", out.toStdWString() + L"kept/inner/");
    kvo::Progress::SetListener(previous);

    EXPECT_FALSE(deep);
    EXPECT_FALSE(beside);
    EXPECT_FALSE(inside);
    EXPECT_EQ(QStringList{"kept"}, QDir(out).entryList(QDir::AllEntries | QDir::NoDotAndDotDot));
    EXPECT_EQ((QStringList{"inner", "note.txt"}),
              QDir(out + "kept").entryList(QDir::AllEntries | QDir::NoDotAndDotDot));
    EXPECT_TRUE(QDir(out + "kept/inner").isEmpty());
    EXPECT_EQ("mine", fileBytes(out + "kept/note.txt"));
    EXPECT_TRUE(filesUnder(tmpRoot()).empty());
}

// A package that a run could not write whole is no success: without the viewer page the web
// package would not show, and with an avatar that cannot be read the mobile one would miss it.
// The run fails and leaves nothing, the mobile package of a preview included.
TEST_F(ScenarioPipeline, APackageMissingTheViewerPageOrTheAvatarFailsTheRun)
{
    const QString page = QString::fromStdWString(resources) + "Mobile/html/index.html";
    const QString avatar = QString::fromStdWString(resources) + "Mobile/avatar/avatar.sff";
    const std::string pageBytes = fileBytes(page), avatarBytes = fileBytes(avatar);
    ASSERT_FALSE(pageBytes.empty() || avatarBytes.empty());
    const auto put = [](const QString& path, const std::string& bytes) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(bytes.data(), qint64(bytes.size()));
    };
    struct Case
    {
        const char* name;
        QString file;
        std::string bytes;
        const char* message;
    } cases[] = {
        {"no viewer page", page, std::string(), "Failed to access index.html template."},
        {"a broken avatar", avatar, "not a model", "could not be written whole to the package"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.bytes.empty()) {
            ASSERT_TRUE(QFile::remove(c.file));
        } else {
            put(c.file, c.bytes);
        }
        ymrtest::LogCapture caseLog;
        EXPECT_FALSE(scenario.preview(L"Harbour", (out + "Harbour.qmsz").toStdWString(),
                                      out.toStdWString() + L"web/"));
        Scenario::PublishRequest request;
        request.name = L"Harbour";
        request.workFolder = out.toStdWString();
        std::wstring package = L"stale";
        EXPECT_EQ(Scenario::Failed, scenario.publish(package, request));
        EXPECT_TRUE(package.empty());
        EXPECT_TRUE(caseLog.contains(log4cplus::ERROR_LOG_LEVEL, c.message));
        EXPECT_TRUE(QDir(out).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).isEmpty())
            << QDir(out).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).join(' ').toStdString();
        EXPECT_TRUE(filesUnder(tmpRoot()).empty());
        put(page, pageBytes);
        put(avatar, avatarBytes);
    }
}

TEST_F(ScenarioPipeline, RunsOnAWorkerWhileTheGuiThreadWaits)
{
    // The run reads the active model through the GUI thread, which serves it from the wait.
    const std::wstring web = out.toStdWString() + L"web/";
    EXPECT_TRUE(kvo::runInWorkerAndWait<bool>([&] { return scenario.preview(L"Harbour", L"", web); }, 16,
                                              true, QStringLiteral("Publishing Scenario Harbour")));
    EXPECT_TRUE(QFileInfo::exists(out + "web/Harbour/Harbour/html/index.html"));

    // With a view, a storyboard without a thumbnail and a watermark: every step that reads them
    // goes through the waiting GUI thread, and the worker draws the stand-in thumbnail itself.
    document.SetView(std::make_unique<kvo::KvoView>());
    auto storyboard = std::make_unique<kvo::Storyboard>(L"Quay");
    Vireo::CameraPose pose;
    pose.eye = Vireo::Vector3(X0 + 100, Y0 + 100, 120);
    pose.target = Vireo::Vector3(X0 + 250, Y0 + 150, 10);
    pose.up = Vireo::Vector3(0, 0, 1);
    auto* shot = new Vireo::Shot(pose);
    shot->duration = 0.5;
    storyboard->sequence().AppendShot(shot);
    scenario.setTimelineStoryboards({document.GetTimeline()->addStoryboard(std::move(storyboard))});
    QImage logo(16, 8, QImage::Format_ARGB32);
    logo.fill(qRgba(0, 0, 255, 128));
    ASSERT_TRUE(document.GetWatermarks()->add(L"Logo", kvo::Watermark(L"logo.png", logo)));
    Scenario::PublishRequest request;
    request.name = L"Harbour";
    request.workFolder = out.toStdWString();
    std::wstring package;
    EXPECT_EQ(Scenario::Succeeded, kvo::runInWorkerAndWait<Scenario::StatusResult>(
                                       [&] { return scenario.publish(package, request); }, 16, true,
                                       QStringLiteral("Publishing Scenario Harbour")));
    const auto mobile = zipEntries(zipFile(QString::fromStdWString(package)).at("iOS.qmsz"));
    EXPECT_TRUE(anyEndsWith(mobile, "thumbnail.png") && anyStartsWith(mobile, "data/"));
}

TEST_F(ScenarioPipeline, HostileNamesAreRefusedBeforeAnythingIsWritten)
{
    const std::wstring web = out.toStdWString() + L"web/";
    for (const wchar_t* name : {L"", L"..", L"../../evil", L"a/b", L"/abs", L"x\\y", L"na\u00efve"}) {
        SCOPED_TRACE(QString::fromWCharArray(name).toStdString());
        Scenario::PublishRequest request;
        request.name = name;
        request.workFolder = out.toStdWString();
        std::wstring package = L"stale";
        EXPECT_EQ(Scenario::Failed, scenario.publish(package, request));
        EXPECT_TRUE(package.empty());
        EXPECT_FALSE(scenario.preview(name, out.toStdWString() + L"x.qmsz", web));
    }
    EXPECT_TRUE(filesUnder(QString::fromStdWString(root) + "out").empty());
    EXPECT_TRUE(QDir(out).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).isEmpty());
    EXPECT_TRUE(filesUnder(tmpRoot()).empty());
}

class ScenarioPipelineLocalModel : public ScenarioPipeline
{
protected:
    std::wstring modelCS() const override { return L"XY-M"; }
};

TEST_F(ScenarioPipelineLocalModel, AModelWithoutGeoreferenceCannotBePublished)
{
    Scenario::PublishRequest request;
    request.name = L"Harbour";
    request.workFolder = out.toStdWString();
    std::wstring package;
    EXPECT_EQ(Scenario::Failed, scenario.publish(package, request));
    EXPECT_TRUE(log.contains(log4cplus::ERROR_LOG_LEVEL, "Could not determine target UTM projection"));
    EXPECT_TRUE(QDir(out).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).isEmpty()) << "nothing is left";
}

TEST(ScenarioViewerResources, TemplateAndAvatarAreReadable)
{
    const std::string page = fileBytes(QString::fromStdWString(YMR_MOBILE_TEMPLATE) + "/html/index.html");
    EXPECT_NE(std::string::npos, page.find("%SHARED_RESOURCES%/viewer.js"));
    EXPECT_NE(std::string::npos, page.find("%SHARED_RESOURCES%/viewer.css"));
    kvo::SffFile avatar;
    ASSERT_TRUE(kvo::SffFile::Read(std::wstring(YMR_MOBILE_TEMPLATE) + L"/avatar/avatar.sff", avatar));
    EXPECT_EQ(24u, avatar.triangleCount());
    EXPECT_NEAR(1.8, avatar.bounds().max[2], 1e-6) << "a walker's height in metres";
}

TEST_F(ScenarioPipeline, AScenarioNamedLikeTheAssemblyFolderKeepsItsPackagesApart)
{
    // The packages are assembled beside the scenario folder, never inside it.
    Scenario::PublishRequest request;
    request.name = L"Scenario";
    request.workFolder = out.toStdWString();
    std::wstring package;
    ASSERT_EQ(Scenario::Succeeded, scenario.publish(package, request));
    const auto outer = zipFile(QString::fromStdWString(package));
    ASSERT_EQ(2u, outer.size());
    const auto web = zipEntries(outer.at("Web.zip"));
    const auto mobile = zipEntries(outer.at("iOS.qmsz"));
    EXPECT_FALSE(anyEndsWith(web, "iOS.qmsz"));
    EXPECT_FALSE(anyEndsWith(mobile, "iOS.qmsz") || anyEndsWith(mobile, "Web.zip"));
    EXPECT_TRUE(web.count("scenario.json") && mobile.count("scenario.json"));
    EXPECT_EQ(std::set<QString>{"Scenario/Scenario.zip"}, filesUnder(out));
}

TEST_F(ScenarioPipeline, LayersWhosePrefixesCannotNameTheirOwnTilesAreLeftOut)
{
    // A second "P" would write over the ground layer's tiles; a "p" collides with them wherever
    // the package is unpacked on a file system that ignores case; the others would name files
    // elsewhere, or none, here or there.
    const std::wstring prefixes[] = {L"P",    L"p",  L"../up", L"a/b",
                                     L"x\\y", L"C:", L"tab\t", std::wstring(240, L'w')};
    for (const std::wstring& prefix : prefixes) {
        kvo::Layer layer(model->Db());
        layer.setName(L"Copy");
        layer.setClassNames(L"Buildings");
        layer.setNamePrefix(prefix.c_str());
        ASSERT_GT(layer.insert(), 0);
    }
    Scenario::PublishRequest request;
    request.name = L"Harbour";
    request.workFolder = out.toStdWString();
    std::wstring package;
    ASSERT_EQ(Scenario::Succeeded, scenario.publish(package, request));
    const auto web = zipEntries(zipFile(QString::fromStdWString(package)).at("Web.zip"));
    const json info = json::parse(web.at("scenario.json"));
    const std::string data = "data/" + info["RevGuid"].get<std::string>() + "/";
    ASSERT_TRUE(web.count(data + "P_0_0.sff") && web.count(data + "B_0_0.sff"));
    EXPECT_NE(web.at(data + "B_0_0.sff"), web.at(data + "P_0_0.sff")) << "the ground tile is the ground's";
    for (const auto& entry : web) {
        if (entry.first.rfind(data, 0) == 0 && entry.first.find('/', data.size()) == std::string::npos) {
            const std::string name = entry.first.substr(data.size());
            EXPECT_TRUE(
                std::regex_match(name, std::regex("[ABP]_[0-9]_[0-9]\\.(sff|json)|lod\\.rgb\\.dds|hf\\.grd")))
                << name;
        }
    }
    EXPECT_EQ("Ground", info["LayerLabels"]["P"]);
    std::set<std::string> layers;
    for (const auto& layer : info["Tiling"]["Layers"].items()) {
        layers.insert(layer.key());
    }
    EXPECT_EQ((std::set<std::string>{"A", "B", "P"}), layers);
    size_t refused = 0;
    for (const auto& line : log.lines()) {
        refused += line.level == log4cplus::ERROR_LOG_LEVEL &&
                   line.message.find("is left out of the scenario") != std::string::npos;
    }
    EXPECT_EQ(std::size(prefixes), refused);
}

TEST_F(ScenarioPipeline, LinksPlantedInTheWorkFolderFailTheRunAndAreNotFollowed)
{
    // Planted while the tiles are made: a link to a folder elsewhere, one to a file there, and
    // one where the run writes "metadata.json" (through it, so that the package would miss it).
    const QString outside = QString::fromStdWString(root) + "outside/";
    ASSERT_TRUE(QDir().mkpath(outside));
    {
        QFile secret(outside + "secret.txt");
        ASSERT_TRUE(secret.open(QIODevice::WriteOnly));
        secret.write("secret");
    }
    const QString folder = out + "Harbour/Harbour/";
    std::atomic<bool> planted{false};
    kvo::Progress::Listener plant;
    plant.started = [&](const kvo::Progress&) {
        if (!planted.exchange(true)) {
            QFile::link(outside, folder + "elsewhere");
            QFile::link(outside + "secret.txt", folder + "secret.txt");
            QFile::link(outside + "victim.json", folder + "metadata.json");
        }
    };
    const kvo::Progress::Listener previous = kvo::Progress::SetListener(plant);
    Scenario::PublishRequest request;
    request.name = L"Harbour";
    request.workFolder = out.toStdWString();
    std::wstring package = L"stale";
    const Scenario::StatusResult status = scenario.publish(package, request);
    kvo::Progress::SetListener(previous);

    ASSERT_TRUE(planted);
    EXPECT_EQ(Scenario::Failed, status);
    EXPECT_TRUE(package.empty());
    EXPECT_TRUE(log.contains(log4cplus::ERROR_LOG_LEVEL, "holds a link"));
    EXPECT_TRUE(QDir(out).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System).isEmpty())
        << "the run's folder is gone, links included";
    EXPECT_EQ("secret", fileBytes(outside + "secret.txt")) << "the links were removed, not followed";
}

// A web preview makes no zip, whose making would look for links: links put in its target while
// the run works (into the scenario's folder, or as that folder) are written through by no step.
// The run fails and leaves nothing in the target, and nothing outside it changed.
TEST_F(ScenarioPipeline, LinksPlantedInAPreviewsTargetAreNotWrittenThrough)
{
    const QString outside = QString::fromStdWString(root) + "outside/";
    ASSERT_TRUE(QDir().mkpath(outside));
    {
        QFile secret(outside + "secret.txt");
        ASSERT_TRUE(secret.open(QIODevice::WriteOnly));
        secret.write("secret");
    }
    ASSERT_TRUE(QDir().mkpath(out + "web"));
    const QString target = out + "web/Harbour/";
    std::atomic<bool> planted{false};
    kvo::Progress::Listener plant;
    plant.started = [&](const kvo::Progress&) {
        if (!planted.exchange(true)) {
            // Where the run writes its files, if it writes them in the target...
            QFile::link(outside + "secret.txt", target + "Harbour/scenario.json");
            QFile::link(outside + "victim.json", target + "Harbour/metadata.json");
            QFile::link(outside, target + "Harbour/html");
            // ...and in place of the scenario's folder, if the target does not hold it yet.
            QFile::link(outside, target + "Harbour");
        }
    };
    const kvo::Progress::Listener previous = kvo::Progress::SetListener(plant);
    const bool previewed = scenario.preview(L"Harbour", L"", out.toStdWString() + L"web/");
    kvo::Progress::SetListener(previous);

    ASSERT_TRUE(planted);
    EXPECT_FALSE(previewed);
    EXPECT_EQ("secret", fileBytes(outside + "secret.txt"));
    EXPECT_EQ(QStringList{"secret.txt"},
              QDir(outside).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System));
    EXPECT_EQ(QStringList{"web"}, QDir(out).entryList(QDir::AllEntries | QDir::NoDotAndDotDot));
    EXPECT_TRUE(QDir(out + "web").entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System).isEmpty())
        << "the target is gone, links included";
    EXPECT_TRUE(filesUnder(tmpRoot()).empty());
}

TEST_F(ScenarioPipeline, TileSizesThatGiveNoGridAreRefused)
{
    // Single precision turns the first into 0 and the second into infinity.
    for (double size : {1e-50, 1e39}) {
        SCOPED_TRACE(size);
        ASSERT_TRUE(scenario.setTileSize(size));
        Scenario::PublishRequest request;
        request.name = L"Harbour";
        request.workFolder = out.toStdWString();
        std::wstring package = L"stale";
        EXPECT_EQ(Scenario::Failed, scenario.publish(package, request));
        EXPECT_TRUE(package.empty());
        EXPECT_TRUE(log.contains(log4cplus::ERROR_LOG_LEVEL, "holds no tile"));
        EXPECT_TRUE(QDir(out).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).isEmpty());
    }
}

} // namespace
