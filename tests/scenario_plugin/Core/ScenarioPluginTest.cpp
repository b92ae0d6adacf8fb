// The plug-in library loaded the way the host loads it (QLibrary, YMR_PluginEntryPoint) into a
// host application with its main window: the entry's answers, the dock and its action kept in
// step, the store bound to the active document's model, the collaborate button added once.

#include "scenario_plugin/Core/ScenarioManager.h"

#include "YMR_Framework/KvoApplication.h"
#include "YMR_Framework/KvoDocument.h"
#include "YMR_Framework/KvoMainWindow.h"
#include "YMR_Framework/ModelCity.h"
#include "YMR_Framework/UiManager.h"
#include "support/CoreModelFixture.h"

#include <QAction>
#include <QApplication>
#include <QDockWidget>
#include <QLibrary>
#include <QScriptEngine>
#include <QSettings>
#include <QTableWidget>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

using Entry = int (*)(unsigned int);

// Each test gets its own application and window and drives the plug-in through its entry function
// alone: 0 loads, 1 unloads. The scenario store is a singleton reached by Instance(), so it is not
// renewed with the fixture.
class ScenarioPluginEntry : public ymrtest::ModelFixture
{
protected:
    void SetUp() override
    {
        ymrtest::ModelFixture::SetUp();
        m_app.SetMainWindow(&m_window);
        m_library.setFileName(QStringLiteral(YMR_SCENARIO_PLUGIN));
        ASSERT_TRUE(m_library.load()) << m_library.errorString().toStdString();
        // resolve() gives an untyped function pointer, or null when the symbol is not exported.
        // The cast has to match the exported signature, as nothing checks it.
        m_entry = reinterpret_cast<Entry>(m_library.resolve("YMR_PluginEntryPoint"));
        ASSERT_TRUE(m_entry);
    }
    void TearDown() override
    {
        // TearDown also runs when an assertion in SetUp has failed, and then the entry may be
        // null. Unloading here comes before the members are destroyed, so the window and
        // application still exist; a test that has already unloaded loses nothing, as a further
        // unload just returns 0.
        if (m_entry) {
            m_entry(1);
        }
    }
    QAction* action(const char* name) { return m_window.findChild<QAction*>(QLatin1String(name)); }

    kvo::KvoApplication m_app;
    kvo::KvoMainWindow m_window;
    QLibrary m_library;
    Entry m_entry = nullptr;
};

// Walks the entry through its messages in order: unknown, unload before any load, load, second
// load, unload twice, load again. Only the second load answers 1.
TEST_F(ScenarioPluginEntry, LoadsOnceAndUnloads)
{
    EXPECT_EQ(0, m_entry(7)) << "other messages do nothing";
    EXPECT_EQ(0, m_entry(1)) << "unloading nothing";
    EXPECT_EQ(0, m_entry(0));
    EXPECT_EQ(1, m_entry(0)) << "already loaded";
    // Counting the docks shows that the refused second load did not add another one.
    EXPECT_EQ(1, m_window.findChildren<QDockWidget*>(QStringLiteral("ScenarioExplorer")).size());
    QDockWidget* dock = m_window.findChild<QDockWidget*>(QStringLiteral("ScenarioExplorer"));
    ASSERT_TRUE(dock);
    EXPECT_EQ("Scenarios", dock->windowTitle());
    EXPECT_TRUE(dock->isHidden());
    QAction* scenarios = action("Scenarios.Action");
    QAction* manage = action("Scenarios.ActionManager");
    ASSERT_TRUE(scenarios && manage);
    // No document is active yet, so both actions exist but stay disabled.
    EXPECT_FALSE(scenarios->isEnabled());
    EXPECT_FALSE(manage->isEnabled());
    EXPECT_TRUE(m_app.GetUiManager()->IsRegistered(scenarios));
    EXPECT_TRUE(m_app.GetUiManager()->IsRegistered(manage));
    // The manager action is missing from this tab; it goes to the collaborate tab once that
    // exists.
    EXPECT_EQ(QStringList({"Scenarios.Action"}), m_window.RibbonTabCommands("ID_Tab_Present"));
    EXPECT_EQ(0, m_entry(7));

    // Every engine the host makes gets the script class, and no script object of the store,
    // which could delete or rename what users keep.
    QScriptEngine engine;
    m_app.SetScriptEngine(&engine);
    EXPECT_EQ(200, engine.evaluate("new qvne.Scenario().TileSize").toNumber());
    EXPECT_EQ(2, engine.evaluate("qvne.Scenario.High").toInt32());
    EXPECT_EQ("undefined", engine.evaluate("typeof qvne.ScenarioManager").toString());
    // The engines and the settings are local to this test while the application is a fixture
    // member that outlives them, so each pointer is taken back before its object is destroyed.
    m_app.SetScriptEngine(nullptr);
    // Only in testing mode, for tests and tools.
    QTemporaryDir dir;
    QSettings settings(dir.filePath("host.ini"), QSettings::IniFormat);
    // The flag is set before the second engine is handed over, because an engine gets its script
    // objects at the hand-over.
    settings.setValue("ShowTestingMenu", true);
    m_app.SetSettings(&settings);
    QScriptEngine testing;
    m_app.SetScriptEngine(&testing);
    EXPECT_EQ("object", testing.evaluate("typeof qvne.ScenarioManager").toString());
    EXPECT_EQ(0, testing.evaluate("qvne.ScenarioManager.GetScenarios().length").toInt32());
    m_app.SetScriptEngine(nullptr);
    m_app.SetSettings(nullptr);

    EXPECT_EQ(0, m_entry(1));
    // The window keeps what the plug-in gave it.
    EXPECT_EQ(dock, m_window.findChild<QDockWidget*>(QStringLiteral("ScenarioExplorer")));
    EXPECT_EQ(0, m_entry(1));
    EXPECT_EQ(0, m_entry(0)) << "loads again after an unload";
}

// The store is filled and unbound before the plug-in loads, so "Early" can only show up in the
// table if activating the document binds the model again and refills the panel.
TEST_F(ScenarioPluginEntry, FollowsTheActiveDocumentAndKeepsDockAndActionInStep)
{
    auto core = createModel();
    ASSERT_TRUE(core);
    kvo::ScenarioManager::Instance()->initialize(core.get());
    ASSERT_TRUE(kvo::ScenarioManager::Instance()->addScenario(L"Early", std::make_shared<kvo::Scenario>()));
    kvo::ScenarioManager::Instance()->initialize(nullptr);
    ASSERT_EQ(0, m_entry(0));
    QAction* scenarios = action("Scenarios.Action");
    QDockWidget* dock = m_window.findChild<QDockWidget*>(QStringLiteral("ScenarioExplorer"));
    // A child of a hidden window never counts as visible in Qt, so the isVisible checks on the
    // dock need the window shown.
    m_window.show();

    auto* document = new kvo::KvoDocument("Town", QString::fromStdWString(modelPath()));
    auto city = std::make_unique<kvo::ModelCity>();
    city->SetCoreCityModel(core);
    document->SetCityModel(std::move(city));
    m_app.SetActiveDocument(document);
    EXPECT_EQ(core.get(), kvo::ScenarioManager::Instance()->boundModel());
    EXPECT_TRUE(scenarios->isEnabled());
    // The panel in the dock was refilled after the store was bound.
    auto* table = dock->findChild<QTableWidget*>(QStringLiteral("twScenarios"));
    ASSERT_TRUE(table);
    ASSERT_EQ(1, table->rowCount());
    EXPECT_EQ("Early", table->item(0, 0)->text());

    // The action toggles. If closing the dock left it checked, the second trigger would uncheck it
    // and the dock would stay hidden.
    scenarios->trigger();
    EXPECT_TRUE(scenarios->isChecked());
    EXPECT_TRUE(dock->isVisible());
    dock->close();
    EXPECT_FALSE(scenarios->isChecked()) << "closing the panel unchecks the action";
    scenarios->trigger();
    EXPECT_TRUE(dock->isVisible());

    // Closing the document unbinds the store (saving it) while the model lives.
    ASSERT_TRUE(kvo::ScenarioManager::Instance()->addScenario(L"Kept", std::make_shared<kvo::Scenario>()));
    // The test owns the document. Its own pointer to the core model keeps the model alive beyond
    // this line, so the data folder can still be asked for below.
    delete document;
    EXPECT_EQ(nullptr, kvo::ScenarioManager::Instance()->boundModel());
    EXPECT_FALSE(scenarios->isEnabled());
    EXPECT_FALSE(dock->isVisible());
    EXPECT_TRUE(QFile::exists(QString::fromStdWString(core->getUnverDataFolder()) + "Scenarios.json"));
}

// The button depends on the UpdateTab signal naming the collaborate tab and on that tab existing
// already; the plug-in does not create it.
TEST_F(ScenarioPluginEntry, TheCollaborateButtonIsAddedOnceWhenItsTabExists)
{
    ASSERT_EQ(0, m_entry(0));
    emit m_window.UpdateTab("ID_Tab_Collaborate");
    EXPECT_FALSE(m_window.HasRibbonTab("ID_Tab_Collaborate")) << "no tab, no button";
    QAction other("x", nullptr);
    other.setObjectName("ID_Other");
    // Adding a foreign button is what brings the tab into being. The update for another tab that
    // follows must leave it with this button alone.
    m_window.AddRibbonButton("ID_Tab_Collaborate", "Manage", "x", QString(), QString(), QString(), &other,
                             QPixmap(), false);
    emit m_window.UpdateTab("ID_Tab_Present");
    EXPECT_EQ(QStringList({"ID_Other"}), m_window.RibbonTabCommands("ID_Tab_Collaborate"));
    emit m_window.UpdateTab("ID_Tab_Collaborate");
    // The repeated signal must not add the manager action a second time.
    emit m_window.UpdateTab("ID_Tab_Collaborate");
    EXPECT_EQ(QStringList({"ID_Other", "Scenarios.ActionManager"}),
              m_window.RibbonTabCommands("ID_Tab_Collaborate"));
}

} // namespace
