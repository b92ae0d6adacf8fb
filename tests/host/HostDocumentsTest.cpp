// The host's documents: one model open at a time through the application's opener, its
// proposals from the model's branches, the recent files, DBUpgraded only for an upgraded file,
// the start page while nothing is open, and progress in the status bar.

#include "host/HostDocuments.h"
#include "host/ScriptHost.h"

#include "support/ModelCopy.h"

#include "core_api/Data/CoreCityModel.h"
#include "core_api/Data/CoreCityModelManager.h"

#include "YMR_Core/Progress.h"
#include "YMR_Core/StringUtils.h"
#include "YMR_Framework/KvoApplication.h"
#include "YMR_Framework/KvoDocument.h"
#include "YMR_Framework/KvoMainWindow.h"
#include "YMR_Framework/KvoView.h"
#include "YMR_Framework/ModelCity.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProgressBar>
#include <QScriptEngine>
#include <QSettings>
#include <QSignalSpy>
#include <QStatusBar>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

class HostDocuments : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        ASSERT_TRUE(QDir().mkpath(m_dir.filePath("resources/assets")));
        ASSERT_TRUE(QDir().mkpath(m_dir.filePath("data")));
        ASSERT_TRUE(QDir().mkpath(m_dir.filePath("resources/styles")));
        QFile style(m_dir.filePath("resources/styles/Default.style.json"));
        ASSERT_TRUE(style.open(QIODevice::WriteOnly));
        style.write("{\"name\": \"Default\"}\n");
        style.close();
        ASSERT_TRUE(m_manager.setUserDataFolder(kvo::fromQ(m_dir.filePath("data")).c_str()));
        ASSERT_TRUE(m_manager.setResourceDataFolder(kvo::fromQ(m_dir.filePath("resources/")).c_str()));
        m_app.SetMainWindow(&m_window);
        m_documents = std::make_unique<ymr::host::HostDocuments>(m_manager, m_app, m_window, m_settings);
    }

    // A new model database through the host's script object, closed again.
    QString Create(const QString& name)
    {
        const QString path = m_dir.filePath("models/" + name + ".sqlite");
        QScriptEngine engine;
        ymr::host::ScriptHost host(m_manager);
        host.install(engine);
        EXPECT_TRUE(
            engine.evaluate(QStringLiteral("host.models.create({name: '%1'}, '%2') != null").arg(name, path))
                .toBool());
        engine.collectGarbage();
        return path;
    }
    static void Git(const QString& folder, const QStringList& arguments)
    {
        QProcess git;
        git.start("git", QStringList{"-C", folder, "-c", "user.name=t", "-c", "user.email=t@x"} + arguments);
        ASSERT_TRUE(git.waitForFinished(10000));
        ASSERT_EQ(git.exitCode(), 0) << git.readAllStandardError().toStdString();
    }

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
    Git(files, {"commit", "-q", "--allow-empty", "-m", "start"});
    Git(files, {"branch", "night"});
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
    ASSERT_TRUE(document->Reload());
    EXPECT_EQ(core, document->GetCityModel()->GetCoreCityModel());

    EXPECT_FALSE(m_app.OpenModelFile(m_dir.filePath("models/Missing.sqlite")));
    EXPECT_EQ(m_app.GetActiveDocument(), document) << "a model that does not open changes nothing";

    ASSERT_TRUE(m_app.OpenModelFile(port));
    EXPECT_EQ(m_app.GetActiveDocument()->GetFilePath(), port);
    EXPECT_FALSE(m_app.GetActiveDocument()->GetProposalHandler().GetProposals(proposals, error))
        << "a model without repository has no proposals to give";
    ASSERT_TRUE(m_app.OpenModelFile(town));
    EXPECT_EQ(m_documents->RecentFiles(), QStringList({town, port}));
    EXPECT_EQ(m_window.GetRecentFiles(), QStringList({town, port}));

    EXPECT_TRUE(m_app.CloseActiveDocument());
    EXPECT_EQ(m_app.GetActiveDocument(), nullptr);
    EXPECT_TRUE(m_window.GetStartPageHtml().contains(">Port</p>"));
    EXPECT_TRUE(m_window.GetStartPageHtml().contains(">Town</p>"));

    // An older layout (no undo table) is upgraded while it opens, and the plug-ins are told.
    m_documents.reset();
    ASSERT_TRUE(ymrtest::execSql(town.toStdWString(), "DROP TABLE UndoSteps;"));
    m_documents = std::make_unique<ymr::host::HostDocuments>(m_manager, m_app, m_window, m_settings);
    ASSERT_TRUE(m_app.OpenModelFile(town));
    ASSERT_EQ(upgraded.size(), 1);
    EXPECT_EQ(upgraded[0][0].value<kvo::KvoDocument*>(), m_app.GetActiveDocument());
}

TEST_F(HostDocuments, EachOpenModelHasAViewOfItsContentWithTheSkyOfTheSettings)
{
    const QString town = Create("Town");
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
    EXPECT_TRUE(scene->coordSys->IsSame(*document->GetCityModel()->GetDatabase()->GetCoordinateSystem()));

    // The timeline plays on the view's camera.
    const double eye[3] = {1, 2, 3}, target[3] = {4, 5, 6}, up[3] = {0, 0, 1};
    view->graphicsContext()->camera().setViewPoint(eye, target, up);
    kvo::TimelineRenderer::ViewPoint current;
    ASSERT_TRUE(document->GetTimeline()->viewAdapter());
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
        kvo::Progress progress(L"Importing buildings", 10);
        progress.updateValue(5);
        QCoreApplication::processEvents();
        EXPECT_EQ(m_window.statusBar()->currentMessage(), "Importing buildings");
        EXPECT_EQ(bar->value(), 500);
        EXPECT_FALSE(bar->isHidden());
    }
    QCoreApplication::processEvents();
    EXPECT_TRUE(bar->isHidden());
}

} // namespace
