/*
 * Ties the scenario panel to the host: Entry creates or deletes the one plug-in object, and its
 * constructor builds the dock, the actions and the ribbon button and subscribes to the host's
 * signals. From then on the host drives it: an activated document rebinds the shared
 * ScenarioManager store and then refreshes the explorer's table, and a new script engine gets the
 * script objects. The dock's visibility and the checked state of its action follow each other in
 * both directions. The widgets belong to the main window and may go first, so they are held in
 * QPointers and tested before use.
 */
#include "scenario_plugin/Core/ScenarioPlugin.h"

#include "scenario_plugin/Core/JsScenario.h"
#include "scenario_plugin/Core/ScenarioManager.h"
#include "scenario_plugin/Core/ScenarioWorkFolder.h"
#include "scenario_plugin/UI/ScenarioEditorScreenshot.h"
#include "scenario_plugin/UI/ScenarioExplorer.h"
#include "scenario_plugin/UI/ScenarioManagerDialog.h"

#include "service_plugin/Common/AccessInfo.h"
#include "service_plugin/Common/ServiceHooks.h"
#include "service_plugin/Core/Service.h"
#include "service_plugin/Managers/LoginManager.h"

#include "YMR_Framework/KvoApplication.h"
#include "YMR_Framework/KvoDocument.h"
#include "YMR_Framework/KvoMainWindow.h"
#include "YMR_Framework/ModelCity.h"
#include "YMR_Framework/UiManager.h"
#include "YMR_Framework/WidgetScreenshots.h"

#include <QAction>
#include <QDockWidget>
#include <QIcon>
#include <QPixmap>
#include <QScrollArea>
#include <QSettings>
#include <QTableWidget>

// Texts handed to the host's objects are made with fromLatin1, never QStringLiteral: the host
// keeps those objects after it unloads this library, and a literal's text would go with it.

namespace kvo {

namespace {

// Assigned only once the constructor has returned, so Instance() is still null while the
// constructor runs; during the destructor it still points to the dying object.
ScenarioPlugin* s_instance = nullptr;

} // namespace

ScenarioPlugin* ScenarioPlugin::Instance()
{
    return s_instance;
}

unsigned int ScenarioPlugin::Entry(unsigned int message)
{
    if (message == 0) {
        if (s_instance) {
            return 1;
        }
        s_instance = new ScenarioPlugin;
        // What a host killed in the middle of publishing left in the temporary folder.
        ScenarioWorkFolder::sweep();
    } else if (message == 1) {
        // Unloading without a loaded object is harmless, since deleting null does nothing.
        delete s_instance;
        s_instance = nullptr;
    }
    return 0;
}

ScenarioPlugin::ScenarioPlugin()
{
    KvoApplication* app = KvoApplication::Instance();
    if (!app) {
        return;
    }
    connect(app, &KvoApplication::ScriptEngineInitialized, this, &ScenarioPlugin::onScriptEngineInitialized);
    connect(app, &KvoApplication::DocumentActivated, this, &ScenarioPlugin::onActiveDocumentChanged);
    KvoMainWindow* window = app->GetMainWindow();
    // Without a main window the two connections above remain, so the store still follows the
    // active document; the widget pointers stay null, which is why the slots test them.
    if (!window) {
        return;
    }

    m_dock = new QDockWidget(tr("Scenarios"), window);
    m_dock->setAllowedAreas(Qt::LeftDockWidgetArea | Qt::RightDockWidgetArea);
    // QMainWindow saves and restores dock layouts by object name, so changing this text loses the
    // saved position.
    m_dock->setObjectName(QString::fromLatin1("ScenarioExplorer"));
    auto* scroll = new QScrollArea(m_dock);
    scroll->setWidgetResizable(true);
    m_explorer = new ScenarioExplorer(window, Qt::WindowFlags());
    // setWidget makes the scroll area the explorer's parent, so the panel lives and dies with the
    // dock and not with the plug-in object.
    scroll->setWidget(m_explorer);
    // After the plug-in's own slot: the store is bound before the table is refilled.
    connect(app, &KvoApplication::DocumentActivated, m_explorer,
            static_cast<void (ScenarioExplorer::*)()>(&ScenarioExplorer::update));
    m_dock->setWidget(scroll);
    window->addDockWidget(Qt::RightDockWidgetArea, m_dock);
    m_dock->hide();

    m_scenariosAction =
        new QAction(QIcon(QString::fromLatin1(":/Icons/Globe24x24.png")), tr("Scenarios"), window);
    m_scenariosAction->setCheckable(true);
    // Stays disabled until onActiveDocumentChanged sees a document. That slot sets the state
    // directly, so no update callback is registered below, unlike for the manage action, whose
    // state depends on the sign-in.
    m_scenariosAction->setEnabled(false);
    m_scenariosAction->setObjectName(QString::fromLatin1("Scenarios.Action"));
    app->GetUiManager()->RegisterAction(
        m_scenariosAction, [this] { onScenariosActionTriggered(); }, nullptr);
    connect(m_dock, &QDockWidget::visibilityChanged, this, &ScenarioPlugin::onVisibilityChanged);

    m_manageAction = new QAction(QIcon(QString::fromLatin1(":/Icons/Globe24x24.png")),
                                 tr("Manage Online Scenarios"), window);
    m_manageAction->setCheckable(true);
    m_manageAction->setEnabled(false);
    m_manageAction->setObjectName(QString::fromLatin1("Scenarios.ActionManager"));
    app->GetUiManager()->RegisterAction(
        m_manageAction, [this] { onShowScenarioManager(); }, [this](QAction*) { onUpdateScenarioManager(); });

    window->AddRibbonButton(QString::fromLatin1("ID_Tab_Present"), QString::fromLatin1("ID_Storytelling"),
                            tr("Scenarios"), QString(), tr("Display the Scenarios panel"),
                            QString::fromLatin1("SC"), m_scenariosAction,
                            QPixmap(QString::fromLatin1(":/Icons/scenario_32.png")), true);
    connect(window, &KvoMainWindow::UpdateTab, this, &ScenarioPlugin::OnUpdateRibbonTab);

    // The factory captures nothing and builds a separate panel without a parent, so it disturbs
    // neither the dock nor m_explorer. The first row is selected only if the table has one.
    WidgetScreenshots::Register(QString::fromLatin1("ScenarioExplorer"), [] {
        auto* explorer = new ScenarioExplorer(nullptr, Qt::WindowFlags());
        explorer->resize(420, 320);
        explorer->update(false);
        if (explorer->form().twScenarios->rowCount() > 0) {
            explorer->form().twScenarios->selectRow(0);
        }
        return explorer;
    });
    ScenarioEditorScreenshot::registerPicture();

    // Loaded after the host made its engine or opened a document: catch up.
    if (QScriptEngine* engine = app->GetScriptEngine()) {
        onScriptEngineInitialized(engine);
    }
    // The explorer's own connection has missed the activation too, so it is updated by hand, after
    // the store is bound as in the signal's order.
    if (KvoDocument* document = app->GetActiveDocument()) {
        onActiveDocumentChanged(document);
        m_explorer->update();
    }
}

QAction* ScenarioPlugin::scenariosAction() const
{
    return m_scenariosAction;
}

QAction* ScenarioPlugin::manageAction() const
{
    return m_manageAction;
}

ScenarioExplorer* ScenarioPlugin::explorer() const
{
    return m_explorer;
}

QDockWidget* ScenarioPlugin::dock() const
{
    return m_dock;
}

// Takes back the screenshot registrations, the store's binding and the action callbacks.
// Connections to this object's slots end afterwards, in QObject's destructor.
ScenarioPlugin::~ScenarioPlugin()
{
    WidgetScreenshots::Unregister(QString::fromLatin1("ScenarioExplorer"));
    ScenarioEditorScreenshot::unregisterPicture();
    // The store must not outlive its binding to a model that may close after the plug-in.
    ScenarioManager::Instance()->initialize(nullptr);
    // The actions stay with the main window, but the callbacks registered for them are code of
    // this library, which the host unloads next: leave the host none of it to call or destroy.
    if (KvoApplication* app = KvoApplication::Instance()) {
        // A pointer is null here if the window has already deleted its action or the constructor
        // returned before making it.
        for (QAction* action : {m_scenariosAction.data(), m_manageAction.data()}) {
            if (action) {
                app->GetUiManager()->RegisterAction(action, nullptr, nullptr);
            }
        }
    }
}

void ScenarioPlugin::onScenariosActionTriggered()
{
    // A checkable action flips its state before it reports the trigger, so isChecked() is already
    // the wanted visibility.
    if (m_dock && m_scenariosAction) {
        m_dock->setVisible(m_scenariosAction->isChecked());
    }
}

void ScenarioPlugin::onVisibilityChanged(bool)
{
    // Closing the dock by its own button thus unchecks the action. The signal also fires when a
    // tabbed dock's tab is selected or unselected, so the dock is asked instead of using the
    // argument.
    if (m_dock && m_scenariosAction) {
        m_scenariosAction->setChecked(m_dock->isVisible());
    }
}

void ScenarioPlugin::onActiveDocumentChanged(KvoDocument* document)
{
    // A document without a city model unbinds the store but still enables the action. Only a null
    // document disables the action and hides the dock, which in turn unchecks the action through
    // onVisibilityChanged.
    ModelCity* city = document ? document->GetCityModel() : nullptr;
    ScenarioManager::Instance()->initialize(city ? city->GetCoreCityModel() : nullptr);
    if (m_scenariosAction) {
        m_scenariosAction->setEnabled(document != nullptr);
    }
    if (!document && m_dock) {
        m_dock->hide();
    }
}

void ScenarioPlugin::onUpdateScenarioManager()
{
    Service* service = Service::Instance();
    // Without the service the action keeps its last state, which is disabled from the start.
    if (!service || !m_manageAction) {
        return;
    }
    m_manageAction->setEnabled(service->GetLoginManager().IsLoginValid() &&
                               ServiceHooks::GetCurrentAccess().IsValid());
}

void ScenarioPlugin::onShowScenarioManager()
{
    KvoApplication* app = KvoApplication::Instance();
    ScenarioManagerDialog dialog(app ? app->GetMainWindow() : nullptr, Qt::WindowFlags());
    // Modal: the call returns only when the dialog is closed, so the dialog can live on the stack.
    dialog.exec();
}

void ScenarioPlugin::OnUpdateRibbonTab(const QString& tabId)
{
    const QString collaborate = QString::fromLatin1("ID_Tab_Collaborate");
    KvoApplication* app = KvoApplication::Instance();
    KvoMainWindow* window = app ? app->GetMainWindow() : nullptr;
    // Signals for other tabs, such as "ID_Tab_Present", return here without setting the flag, so a
    // later one for the Collaborate tab can still add the button.
    if (m_collaborateButtonAdded || tabId != collaborate || !window || !window->HasRibbonTab(collaborate)) {
        return;
    }
    window->AddRibbonButton(collaborate, tr("Manage"), tr("Online Scenarios"), tr("Online\nScenarios"),
                            tr("Manage Online Scenarios"), QString::fromLatin1("MS"), m_manageAction,
                            QPixmap(QString::fromLatin1(":/Icons/scenario_manage_32.png")), false);
    m_collaborateButtonAdded = true;
}

void ScenarioPlugin::onScriptEngineInitialized(QScriptEngine* engine)
{
    if (!engine) {
        return;
    }
    qvne::js::Scenario::install(*engine);
    // The store's script object deletes and renames what users keep: for tests and tools only.
    const KvoApplication* app = KvoApplication::Instance();
    // Without an application, settings or the key, the answer is false and the store's object is
    // not installed.
    const QSettings* settings = app ? app->GetSettings() : nullptr;
    if (settings && settings->value(QString::fromLatin1("ShowTestingMenu"), false).toBool()) {
        qvne::js::ScenarioManager::install(*engine);
    }
}

} // namespace kvo
