// The fixture operations that work on local models only: the deletion of a local proposal and of
// a folder of the model directory, the raster import into a model and the removal or re-import of
// its first import, and the context of a synchronisation on a thread of its own. The models are
// made by CreateModel in a temporary model directory, through a host (HostModels) as in ymr-host;
// rasters are GeoTIFFs written by the test.

#include "support/HostModels.h"
#include "support/LogCapture.h"
#include "support/RasterFixtures.h"

#include "service_plugin/Common/UnitTestManager.h"
#include "service_plugin/UnitTesting/AsyncOperations/UtAsyncSyncModel.h"
#include "service_plugin/UnitTesting/UnitTestLog.h"

#include "YMR_Data/Database.h"
#include "YMR_Data/TerrainTexture.h"
#include "YMR_Framework/KvoApplication.h"
#include "YMR_Git/DbVersions.h"

#include <QDir>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

using kvo::UnitTestManager;

class LocalFixturesTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        m_settings = std::make_unique<QSettings>(m_dir.filePath("host.ini"), QSettings::IniFormat);
        m_settings->setValue("DefaultModelFolder", m_dir.filePath("models"));
        m_app.SetSettings(m_settings.get());
        m_app.SetInteractive(false);
        // The host's own resources: the styles a new model copies and the generator assets.
        m_app.SetResourceFolder(QStringLiteral(YMR_SOURCE_DIR "/host/resources/"));
        m_log = std::make_unique<kvo::UnitTestLog>(m_dir.filePath("logs"));
        m_log->SetConsoleEnabled(false);
        UnitTestManager::SetLog(m_log.get());
    }
    void TearDown() override { UnitTestManager::SetLog(nullptr); }

    // The log's text since the last call.
    QString Written()
    {
        QFile file(m_log->GetLogFileName());
        const QString all = file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
        const QString fresh = all.mid(m_read);
        m_read = all.size();
        return fresh;
    }
    QString ModelPath(const QString& name) const
    {
        return UnitTestManager::GetModelDirectory() + name + ".sqlite";
    }

    // Branches and the current one, read from a database opened afresh.
    QStringList Branches(const QString& name, QString* current = nullptr) const
    {
        kvo::Database database;
        EXPECT_TRUE(database.Open(ModelPath(name).toStdWString(), nullptr));
        std::vector<std::wstring> branches;
        std::wstring active;
        EXPECT_TRUE(database.FeatureRepo() && database.FeatureRepo()->ListBranches(branches, active));
        QStringList names;
        for (const auto& b : branches) {
            names << QString::fromStdWString(b);
        }
        names.sort();
        if (current) {
            *current = QString::fromStdWString(active);
        }
        return names;
    }

    int TextureRows(const QString& name) const
    {
        kvo::Database database;
        EXPECT_TRUE(database.Open(ModelPath(name).toStdWString(), nullptr));
        kvo::TerrainTexture textures(&database);
        int rows = 0;
        textures.querySequential();
        while (textures.readNext()) {
            ++rows;
        }
        textures.endQuery();
        return rows;
    }

    QString Orthophoto(const QString& name, double easting) const
    {
        const QString path = m_dir.filePath(name);
        EXPECT_TRUE(rastertest::writeOrthophotoTile(path.toStdString(), easting));
        return path;
    }

    QTemporaryDir m_dir;
    std::unique_ptr<QSettings> m_settings;
    kvo::KvoApplication m_app;
    ymrtest::HostModels m_models{m_app};
    std::unique_ptr<kvo::UnitTestLog> m_log;
    int m_read = 0;
};

TEST_F(LocalFixturesTest, DeleteLocalProposalKeepsTheMainLineAndLeavesAnActiveProposal)
{
    ASSERT_TRUE(UnitTestManager::CreateModel("town", {"north", "south", "Master"}));
    // The test switches branches through a connection of its own.
    ASSERT_TRUE(UnitTestManager::CloseModel());
    Written();

    EXPECT_FALSE(UnitTestManager::DeleteLocalProposal("town", "master", QString()));
    EXPECT_FALSE(UnitTestManager::DeleteLocalProposal("town", "", QString()));
    EXPECT_FALSE(UnitTestManager::DeleteLocalProposal("town", "east", QString()));
    EXPECT_EQ(Written(), "\nDeleting proposal 'master' to model 'town' ...\n"
                         "\nDeleting proposal '' to model 'town' ...\n"
                         "\nDeleting proposal 'east' to model 'town' ...\n"
                         "\nProposal 'east' doesn't exist on model 'town' ...\n");
    EXPECT_EQ(Branches("town"), QStringList({"Master", "master", "north", "south"}));

    // Letter case counts: "Master" is a proposal like any other.
    EXPECT_TRUE(UnitTestManager::DeleteLocalProposal("town", "Master", QString()));
    EXPECT_TRUE(UnitTestManager::DeleteLocalProposal("town", "north", QString()));
    EXPECT_EQ(Branches("town"), QStringList({"master", "south"}));

    // The active proposal goes too: the model is on its main line afterwards.
    {
        kvo::Database database;
        ASSERT_TRUE(database.Open(ModelPath("town").toStdWString(), nullptr));
        ASSERT_TRUE(database.FeatureRepo()->SwitchVersion(L"south", nullptr));
    }
    QString current;
    Branches("town", &current);
    ASSERT_EQ(current, "south");
    EXPECT_TRUE(UnitTestManager::DeleteLocalProposal("town", "south", QString()));
    EXPECT_EQ(Branches("town", &current), QStringList({"master"}));
    EXPECT_EQ(current, "master");

    EXPECT_FALSE(UnitTestManager::DeleteLocalProposal("nowhere", "south", QString()));
    EXPECT_FALSE(UnitTestManager::DeleteLocalProposal("../town", "south", QString()));
}

TEST_F(LocalFixturesTest, DeleteModelFolderRemovesTheFolderOfTheModelDirectoryOnly)
{
    const QString folder = UnitTestManager::GetModelDirectory() + "downloads";
    ASSERT_TRUE(QDir().mkpath(folder + "/town.files/styles"));
    QFile file(folder + "/town.sqlite");
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    const QString outside = m_dir.filePath("outside");
    ASSERT_TRUE(QDir().mkpath(outside));

    EXPECT_TRUE(UnitTestManager::DeleteModelFolder("downloads"));
    EXPECT_FALSE(QFileInfo::exists(folder));
    EXPECT_EQ(Written(), "\nDeleting model folder '" + folder + "' ...\n");
    EXPECT_TRUE(UnitTestManager::DeleteModelFolder("downloads")) << "nothing there is no failure";

    for (const char* name : {"../outside", "", ".."}) {
        SCOPED_TRACE(name);
        EXPECT_FALSE(UnitTestManager::DeleteModelFolder(name));
    }
    EXPECT_TRUE(QFileInfo::exists(outside));
    EXPECT_TRUE(Written().contains("Unable to delete model folder '../outside'"));
}

// The lock cases add tiles beside the one a model was published with: each one adds textures.
TEST_F(LocalFixturesTest, ATileBesideTheModelsTexturesIsImportedWhole)
{
    ASSERT_TRUE(UnitTestManager::CreateModel("beside", {}));
    QStringList first = {Orthophoto("4330-06_4.tif", -22000)};
    ASSERT_TRUE(UnitTestManager::AddRasterData("beside", first));
    const int one = TextureRows("beside");
    ASSERT_GT(one, 0);
    QStringList second = {Orthophoto("4330-07_3.tif", -21936)};
    EXPECT_TRUE(UnitTestManager::AddRasterData("beside", second));
    EXPECT_GT(TextureRows("beside"), one);
    EXPECT_FALSE(Written().contains("Issue Importing Raster Data"));
}

TEST_F(LocalFixturesTest, RasterDataIsImportedAsTexturesAndItsFirstImportReimportedOrRemoved)
{
    ASSERT_TRUE(UnitTestManager::CreateModel("ortho", {}));
    ASSERT_TRUE(m_models.Active());
    EXPECT_EQ(m_models.Active()->GetFilePath(), ModelPath("ortho")) << "the host made it and keeps it open";
    EXPECT_FALSE(UnitTestManager::ReimportFirstDataSource("ortho")) << "no import yet";
    EXPECT_FALSE(UnitTestManager::RemoveFirstDataSource("ortho"));
    Written();

    // An empty list takes the configured tiles and hands them back.
    const QStringList tiles = {Orthophoto("4330-06_4.tif", -22000), Orthophoto("4330-07_3.tif", -21936)};
    m_settings->setValue("ServiceTests/RasterFiles", tiles);
    ASSERT_TRUE(UnitTestManager::CreateModel("other", {}));
    Written();
    QStringList files;
    EXPECT_TRUE(UnitTestManager::AddRasterData("ortho", files));
    EXPECT_EQ(files, tiles);
    EXPECT_TRUE(Written().startsWith("\nAdding raster data to ortho\n\nClosing current model...\n"));
    // Into the host's document of the model, which it opened in place of the other one.
    ASSERT_TRUE(m_models.Active());
    EXPECT_EQ(m_models.Active()->GetFilePath(), ModelPath("ortho"));
    const int imported = TextureRows("ortho");
    EXPECT_GT(imported, 0);

    EXPECT_TRUE(UnitTestManager::ReimportFirstDataSource("ortho"));
    EXPECT_EQ(TextureRows("ortho"), imported) << "a re-import replaces, it does not add";
    EXPECT_TRUE(UnitTestManager::RemoveFirstDataSource("ortho"));
    EXPECT_LT(TextureRows("ortho"), imported);

    // A file the raster provider cannot read proposes nothing: no failure.
    QFile text(m_dir.filePath("notes.tif"));
    ASSERT_TRUE(text.open(QIODevice::WriteOnly));
    text.write("not a raster");
    text.close();
    QStringList unreadable = {text.fileName()};
    EXPECT_TRUE(UnitTestManager::AddRasterData("ortho", unreadable));

    QStringList none;
    EXPECT_FALSE(UnitTestManager::AddRasterData("missing", none));
}

TEST_F(LocalFixturesTest, SynchronizeContextNamesTheModelInTheFolderAndOpensIt)
{
    ASSERT_TRUE(UnitTestManager::CreateModel("M", {}));
    kvo::ModelInfo model(12, 34, "M");
    kvo::UtAsyncSyncModel thread;
    thread.m_success = true;
    const QString folder = QDir::cleanPath(UnitTestManager::GetModelDirectory());
    UnitTestManager::MakeSynchronizeContext(thread, model, folder, {"p1"}, {"p1", "p2"});
    const kvo::SynchronizeContext& context = thread.m_context;
    EXPECT_FALSE(thread.m_success);
    EXPECT_EQ(context.document, nullptr);
    EXPECT_EQ(QString::fromStdWString(context.databasePath), folder + "/M.sqlite");
    EXPECT_EQ(context.modelName, "M");
    EXPECT_EQ(context.publishProposals, QStringList({"p1"}));
    EXPECT_EQ(context.proposals, QStringList({"p1", "p2"}));
    EXPECT_EQ(context.description, "Async Test Description");
    EXPECT_EQ(context.groupId, 12);
    EXPECT_EQ(context.modelId, 34);
    ASSERT_TRUE(context.database && context.messageHandler && context.diff);
    EXPECT_EQ(QString::fromStdWString(context.database->Path()), folder + "/M.sqlite");
}

} // namespace
