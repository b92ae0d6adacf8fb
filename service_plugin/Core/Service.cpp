/*
 * Builds and takes down the plug-in's singleton. Initialize constructs the service, whose
 * constructor sets up network settings, git and the process-wide hooks before it starts the login
 * manager, and then SetUpUi ties the ribbon actions, start page and script object to the host.
 * From then on the code is driven by callbacks: login signals load, save or clear the user
 * preference, and tab updates run the enable rules given to the host's UiManager. The hooks hold
 * lambdas and pointers into this one object, so the destructor empties them before the members go.
 * Uninitialize must find the host's window still there if the ribbon tabs are to be removed.
 */
#include "service_plugin/Core/Service.h"

#include "service_plugin/Common/LoginSession.h"
#include "service_plugin/Common/ServiceHooks.h"
#include "service_plugin/Core/ServiceScript.h"
#include "service_plugin/Dialogs/GroupDetailDialog.h"
#include "service_plugin/Dialogs/ManageGroupDialog.h"
#include "service_plugin/Dialogs/ManageGroupUserDialog.h"
#include "service_plugin/Dialogs/ManageModelsDialog.h"
#include "service_plugin/Dialogs/ManageUsersDialog.h"
#include "service_plugin/Dialogs/PublishModelDialog.h"
#include "service_plugin/Dialogs/SynchronizeModelDialog.h"
#include "service_plugin/Frame/NetworkModel.h"
#include "service_plugin/Frame/NetworkSettings.h"
#include "service_plugin/Frame/TestCertificate.h"
#include "service_plugin/Managers/AccountManager.h"
#include "service_plugin/Managers/GroupUserManager.h"
#include "service_plugin/Managers/ManagerHooks.h"
#include "service_plugin/Managers/Model/ModelManagerHooks.h"
#include "service_plugin/UnitTesting/ServiceTestSuite.h"
#include "service_plugin/Utils/HostMessage.h"
#include "service_plugin/Utils/LogSources.h"
#include "service_plugin/Utils/PlainText.h"
#include "service_plugin/Widgets/DialogHooks.h"

#include "YMR_Core/Log.h"
#include "YMR_Data/Database.h"
#include "YMR_Framework/Async.h"
#include "YMR_Framework/KvoApplication.h"
#include "YMR_Framework/KvoDocument.h"
#include "YMR_Framework/KvoMainWindow.h"
#include "YMR_Framework/ModelCity.h"
#include "YMR_Framework/UiManager.h"
#include "YMR_Git/DbVersions.h"

#include <QAction>
#include <QCoreApplication>
#include <QDialog>
#include <QDir>
#include <QScriptEngine>
#include <QSettings>

namespace kvo {

namespace {

// OnUpdateRibbonTab compares the host's tab name with this id, so it has to match the id the
// ribbon layout uses or the action states are not refreshed.
const QString kTabCollaborate = QStringLiteral("ID_Tab_Collaborate");
const QString kTabCollaborateTesting = QStringLiteral("ID_Tab_CollaborateTesting");
const QString kTabManage = QStringLiteral("ID_Tab_Manage");
const QString kTabLayout = QStringLiteral("Tessaro/CollaborateTab.xaml");
// Both the installation and the check in the destructor use this global name; scripts reach the
// service through it.
const QString kScriptObject = QStringLiteral("service");
// The public site whose proxy git should use: a fixed address, not the configured service host.
const QString kProxyProbe = QStringLiteral("https://www.nimbra.ymr.example/");

// Owned here. It is set once the constructor has returned and cleared after the delete, so
// Instance() gives null during construction but still gives the dying object during destruction.
Service* s_service = nullptr;

// One row of the action table. The strings are the untranslated source texts, because the table is
// built when the library loads; createActions looks up the translations later.
struct ActionText
{
    const char* text;
    const char* toolTip;
    const char* objectName;
    // Null for no shortcut. It is translated in the context "kvo::Service", unlike the text and
    // the tool tip, which use "QObject".
    const char* shortcut;
    // The name under which SetUpUi registers the action with the main window; plain Latin-1,
    // widened there.
    const char* commandId;
};

// In the order of Service::ActionId.
const ActionText kActions[Service::ActionCount] = {
    {QT_TRANSLATE_NOOP("QObject", "&Publish Model..."),
     QT_TRANSLATE_NOOP("QObject", "Add the current open model to the account"), "Service.PublishModel",
     nullptr, "ID_Collaborate_Publish"},
    {QT_TRANSLATE_NOOP("QObject", "&Synchronize Model..."),
     QT_TRANSLATE_NOOP("QObject", "Synchronize the current open model to the account"),
     "Service.SynchronizeModel", nullptr, "ID_Collaborate_Sync"},
    {QT_TRANSLATE_NOOP("QObject", "&Online Models..."), QT_TRANSLATE_NOOP("QObject", "Online models"),
     "Service.OnlineModels", QT_TRANSLATE_NOOP("kvo::Service", "O"), "ID_Collaborate_Models"},
    {QT_TRANSLATE_NOOP("QObject", "Account &Admins..."), QT_TRANSLATE_NOOP("QObject", "Account Admins"),
     "Service.AccountAdmins", nullptr, "ID_Collaborate_ManageUsers"},
    {QT_TRANSLATE_NOOP("QObject", "Administer &Groups..."), QT_TRANSLATE_NOOP("QObject", "Administer groups"),
     "Service.AdministerGroups", nullptr, "ID_Collaborate_ManageGroups"},
    {QT_TRANSLATE_NOOP("QObject", "Manage G&roup Users..."),
     QT_TRANSLATE_NOOP("QObject", "Manage group users"), "Service.ManageGroupUsers", nullptr,
     "ID_Collaborate_GroupUsers"},
    {QT_TRANSLATE_NOOP("QObject", "Groups"), QT_TRANSLATE_NOOP("QObject", "Show your group detail"),
     "Service.Groups", QT_TRANSLATE_NOOP("kvo::Service", "G"), "ID_Collaborate_ManageAccounts"},
    {QT_TRANSLATE_NOOP("QObject", "&Reset Publish Status..."),
     QT_TRANSLATE_NOOP("QObject", "Reset the Publish status of a model on the account"),
     "Service.ResetPublishStatus", nullptr, "ID_Collaborate_ResetPublishStatus"},
    {QT_TRANSLATE_NOOP("QObject", "&Login..."), QT_TRANSLATE_NOOP("QObject", "Login"), "Service.Login",
     nullptr, "ID_Collaborate_LogIn"},
    {QT_TRANSLATE_NOOP("QObject", "&Logout"), QT_TRANSLATE_NOOP("QObject", "Logout"), "Service.Logout",
     nullptr, "ID_Collaborate_LogOut"},
};

// The order in which the command ids are registered with the host.
const Service::ActionId kCommandOrder[] = {
    Service::Login,
    Service::Logout,
    Service::PublishModel,
    Service::SynchronizeModel,
    Service::ResetPublishStatus,
    Service::Groups,
    Service::AdministerGroups,
    Service::AccountAdmins,
    Service::ManageGroupUsers,
    Service::OnlineModels,
};

// The context must be the one named in the matching QT_TRANSLATE_NOOP; with another one Qt finds
// no entry and returns the source text.
QString translated(const char* context, const char* text)
{
    return QCoreApplication::translate(context, text);
}

// Null without a host application. The dialog entries call it each time they open a window, so
// they get the window of that moment and not the one at installation.
QWidget* hostMainWindow()
{
    const KvoApplication* app = KvoApplication::Instance();
    return app ? app->GetMainWindow() : nullptr;
}

// The managers' slots sit below the dialogs; they reach them through these entries.
void installDialogs()
{
    // The dialog runs modally and is destroyed when the lambda returns, so a caller gets control
    // back only after it has closed. A value outside the four cases leaves window null and opens
    // nothing.
    ManagerHooks::SetRunDialog([](ManagerHooks::Dialog dialog, const AccessInfo& group) {
        std::unique_ptr<QDialog> window;
        switch (dialog) {
        case ManagerHooks::Dialog::GroupDetail:
            window = std::make_unique<GroupDetailDialog>(hostMainWindow(), group);
            break;
        case ManagerHooks::Dialog::ManageGroups:
            window = std::make_unique<ManageGroupDialog>(hostMainWindow(), group);
            break;
        case ManagerHooks::Dialog::ManageGroupUsers:
            window = std::make_unique<ManageGroupUserDialog>(hostMainWindow(), group);
            break;
        case ManagerHooks::Dialog::ManageUsers:
            window = std::make_unique<ManageUsersDialog>(hostMainWindow(), group);
            break;
        }
        if (window) {
            window->exec();
        }
    });
    ModelManagerHooks::SetPublishDialog([] {
        PublishModelDialog publish(hostMainWindow());
        publish.exec();
    });
    ModelManagerHooks::SetManageModelsDialog([](const AccessInfo& group) {
        ManageModelsDialog models(hostMainWindow(), group);
        models.exec();
    });
    ModelManagerHooks::SetSynchronizeDialog([](KvoDocument* document, const AccessInfo& access,
                                               const ModelInfo& model, const AccountUserInfo& user,
                                               const GroupUserInfo& member) {
        SynchronizeModelDialog synchronize(hostMainWindow(), document, access, model, user, member);
        synchronize.exec();
        // Read after exec has returned but before the dialog leaves scope. The result of exec is
        // not looked at, so the caller gets the statistics however the dialog was closed.
        return synchronize.GetDiffStat();
    });
}

} // namespace

const QString Service::kstr_TEST_CERTIFICATE = TestCertificatePem();
// The final dot belongs to the comparison: the entry point takes the first 9 characters of the
// host's version, so 2013.2.1.57 matches, while 2013.2.10.3 yields "2013.2.10" and is refused. A
// release text of another length needs the 9 there changed too.
const QString Service::kstr_HOST_RELEASE = QStringLiteral("2013.2.1.");

// Members are built in the order of their declaration, not of this list. The start page receives
// *this while m_settings, m_testingMode and m_gitSetup are still unset, so its constructor may
// rely on the managers only.
Service::Service(QSettings* settings)
    : m_loginManager(settings), m_accessManager(settings), m_fernwaveManager(settings),
      m_zeroDocPage(*this, settings), m_settings(settings),
      m_testingMode(settings && settings->value(QStringLiteral("ShowTestingMenu"), false).toBool())
{
    if (settings && settings->value(QStringLiteral("UseProxy"), false).toBool()) {
        m_gitSetup.UseSystemProxy(QUrl(kProxyProbe));
    }
    // A child of the service, so QObject deletes it after the service's own members are gone.
    m_networkModel = new NetworkModel(this);

    // A local copy is completed first and made current in one step, ahead of the login manager's
    // Initialize below, so nothing started there sees half-filled settings.
    NetworkSettings network = settings ? NetworkSettings::FromSettings(*settings) : NetworkSettings();
    network.SetTestingMode(m_testingMode);
    if (m_testingMode) {
        m_ignorableSslErrors = NetworkSettings::TestCertificateErrors();
    }
    network.SetIgnorableSslErrors(m_ignorableSslErrors);
    NetworkSettings::SetCurrent(network);
    // Git child processes get the same timeout as the plug-in's own requests, so a changed setting
    // applies to both.
    m_gitSetup.SetStallTimeout(network.GetTransferTimeout());

    m_accessManager.SetAccountLister(
        [](const AccessInfo& current, QList<AccountInfo>& accounts, bool adminOnly) {
            AccountManager::ListAccounts(current, {}, accounts, adminOnly);
        });
    // The lambda reads m_accessManager, which is declared before m_modelManager and therefore
    // outlives it.
    m_modelManager.SetAccessLookup([this](const QString& url, AccessInfo& access) {
        return m_accessManager.GetAccessInfo(url, access);
    });
    m_modelManager.SetFernwaveManager(&m_fernwaveManager);
    LoginSession::Use(&m_loginManager);
    ServiceHooks::SetCurrentAccess([this] { return m_accessManager.GetAccessInfo(); });
    installManagerHooks();
    if (KvoApplication* app = KvoApplication::Instance()) {
        connect(app, &KvoApplication::DBUpgraded, &m_modelManager, &ModelManager::OnModelUpgraded);
    }
    // Comes after the session, the hooks and the signal connections, so that a signal sent from
    // here already finds its slots. The ribbon does not exist yet; SetUpUi checks for a restored
    // sign-in itself.
    m_loginManager.Initialize();

    if (m_testingMode) {
        m_gitSetup.TrustTestCertificate();
    }
    m_gitSetup.SetProgramFolder(QCoreApplication::applicationDirPath());
}

Service::~Service()
{
    // The suite holds references to managers, so it goes while all of them are still whole.
    m_testSuite.reset();
    if (const KvoApplication* app = KvoApplication::Instance()) {
        QScriptEngine* engine = app->GetScriptEngine();
        // The engine belongs to the host and outlives the service. Only our own object is taken
        // out: if a script has assigned something else to the name, that value stays. Setting an
        // invalid QScriptValue removes the property.
        if (engine && m_script && engine->globalObject().property(kScriptObject).toQObject() == m_script) {
            engine->globalObject().setProperty(kScriptObject, QScriptValue());
        }
    }
    // The statics from here on hold pointers to members or lambdas that capture this. They are
    // emptied in the body because the members are destroyed as soon as it ends, and a later call
    // would reach a dead object.
    LoginSession::Release(&m_loginManager);
    ServiceHooks::Reset();
    ManagerHooks::Reset();
    ModelManagerHooks::Reset();
    DialogHooks::Reset();
    SecurityManager::SetGroupUserLookups(nullptr, nullptr);
    // Puts default settings back, which also drops the testing mode and the ignored SSL errors
    // from the process.
    NetworkSettings::SetCurrent(NetworkSettings());
}

// Called from the constructor's body, when every member exists. A hook added here that captures
// this or points to a member also needs its reset in the destructor.
void Service::installManagerHooks()
{
    ManagerHooks::SetUserPreference([this] { return m_userPreferenceManager.GetUserPreference(false); });
    ManagerHooks::SetSaveUserPreference([this] { m_userPreferenceManager.SaveUserPreference(false); });
    ManagerHooks::SetInteractive([] {
        const KvoApplication* app = KvoApplication::Instance();
        return app && app->IsInteractive();
    });
    ManagerHooks::SetRefreshStartPage([this] { m_zeroDocPage.RequestRefresh(0); });
    // True while refresh bits that dialogs left through AddRefreshRequest, set up below, are still
    // waiting.
    ModelManagerHooks::SetPendingRefresh([this] { return m_zeroDocPage.GetRefreshRequests() != 0; });
    // Undone in the destructor by SetGroupUserLookups with two null arguments.
    GroupUserManager::InstallSecurityLookups();
    DialogHooks::SetUserPreferenceManager(&m_userPreferenceManager);
    DialogHooks::SetAccessManager(&m_accessManager);
    DialogHooks::SetFernwaveManager(&m_fernwaveManager);
    DialogHooks::SetModelManager(&m_modelManager);
    DialogHooks::SetGroupManager(&m_groupManager);
    // The dialogs' refresh requests collect in the start page until a command's slot runs them.
    DialogHooks::SetStartPageRefresh([this](int bits) { m_zeroDocPage.AddRefreshRequest(bits); });
    installDialogs();
    // Both ways of loading the preference end in this signal, so the start page needs no other
    // link to them.
    connect(this, &Service::UserPreferenceLoaded, &m_zeroDocPage, &ZeroDocPage::OnUserPreferenceChanged);
    connect(&m_loginManager, &LoginManager::SignedIn, this, &Service::loadPreferenceInBackground);
    // Saving has to happen before the sign-out, while the session still stands; the SignedOut
    // handler then clears the preference, after which there would be nothing left to save.
    connect(&m_loginManager, &LoginManager::AboutToSignOut, this,
            [this] { m_userPreferenceManager.SaveUserPreference(true); });
    connect(&m_loginManager, &LoginManager::SignedOut, this, [this] {
        m_userPreferenceManager.ClearUserPreference();
        m_zeroDocPage.Clear();
    });
    // Unlike a sign-out, an expired session gives no chance to save first, so the preference is
    // cleared without it.
    connect(&m_loginManager, &LoginManager::SessionExpired, this, [this] {
        m_userPreferenceManager.ClearUserPreference();
        m_zeroDocPage.ResetModelList();
    });
}

// Loads on the calling thread, where loadPreferenceInBackground uses a worker; the signal
// afterwards is the same.
void Service::LoadUserPreference()
{
    m_userPreferenceManager.LoadUserPreference();
    emit UserPreferenceLoaded(true);
}

void Service::loadPreferenceInBackground()
{
    // The load never throws; the start page follows on the GUI thread once it is done.
    Async::Watch([this] { m_userPreferenceManager.LoadUserPreference(); }, QString());
    // Relies on Watch returning only when the worker has finished; emitted earlier, the start page
    // would read the preference while it is being loaded.
    emit UserPreferenceLoaded(true);
}

KvoDocument* Service::activeDocument()
{
    const KvoApplication* app = KvoApplication::Instance();
    return app ? app->GetActiveDocument() : nullptr;
}

// A null at any step, from the document to the repository, gives false. A false result therefore
// does not prove that a model is open, and callers test the document as well. The local shared_ptr
// keeps the database alive while its repository is used.
bool Service::isPublished(KvoDocument* document)
{
    const ModelCity* model = document ? document->GetCityModel() : nullptr;
    const std::shared_ptr<Database> database = model ? model->GetDatabase() : nullptr;
    DbVersions* repository = database ? database->FeatureRepo() : nullptr;
    return repository && repository->HasOrigin();
}

Service* Service::Instance()
{
    return s_service;
}

int Service::Initialize()
{
    // The entry point passes this 1 on to the host; the service already running is left untouched.
    if (s_service) {
        KVO_LOG_WARN(logsrc::Service,
                     std::wstring(L"The service plug-in is loaded already; the second load is refused."));
        return 1;
    }
    const KvoApplication* app = KvoApplication::Instance();
    // Without a host application the settings are null, and the constructor falls back to defaults
    // with testing mode off. The pointer is set before SetUpUi, so code called from there can use
    // Instance().
    s_service = new Service(app ? app->GetSettings() : nullptr);
    s_service->SetUpUi();
    return 0;
}

// Calling it with nothing loaded, or a second time, does nothing and still reports success.
int Service::Uninitialize()
{
    if (!s_service) {
        return 0;
    }
    s_service->CleanUi();
    delete s_service;
    s_service = nullptr;
    return 0;
}

// The index serves as ActionId and as table row, so the enum and kActions must stay in step. The
// service owns the actions as their parent.
void Service::createActions()
{
    for (int i = 0; i < ActionCount; ++i) {
        const ActionText& t = kActions[i];
        auto* action = new QAction(translated("QObject", t.text), this);
        action->setToolTip(translated("QObject", t.toolTip));
        action->setObjectName(QLatin1String(t.objectName));
        if (t.shortcut) {
            action->setShortcut(QKeySequence(translated("kvo::Service", t.shortcut)));
        }
        m_actions[i] = action;
    }
}

void Service::registerActions(KvoApplication& app)
{
    UiManager* ui = app.GetUiManager();
    using Rule = std::function<bool()>;
    // The rule is not evaluated here. It is kept in the update function, which runs whenever
    // OnUpdateUi asks the UiManager to update the action, so the state follows the sign-in and the
    // open document.
    const auto add = [this, ui](ActionId id, std::function<void()> trigger, Rule rule) {
        ui->RegisterAction(m_actions[id], std::move(trigger),
                           [rule](QAction* action) { action->setEnabled(rule()); });
    };
    // Each rule tests in order and stops at the first condition that fails.
    const Rule account = [this] { return signedIn() && accessValid(); };
    // Not the opposite of the published rule: with no open document, or without a valid sign-in,
    // document is null and both rules give false.
    const Rule unpublished = [this] {
        KvoDocument* document = signedIn() && accessValid() ? activeDocument() : nullptr;
        return document && !isPublished(document);
    };
    const Rule published = [this] {
        KvoDocument* document = signedIn() && accessValid() ? activeDocument() : nullptr;
        return document && isPublished(document);
    };

    add(
        Login, [this] { m_loginManager.OnLogin(); }, [this] { return !signedIn(); });
    // Registered without add because its update also rewrites the text. The label is built anew
    // from the pattern each time, so it shows the user of the current session and not an earlier
    // one.
    ui->RegisterAction(
        m_actions[Logout], [this] { m_loginManager.OnLogout(); },
        [this](QAction* action) {
            const QString name = m_loginManager.GetHelixidInfo().GetLoginUserName();
            action->setText(translated("QObject", "&Logout %1").arg(PlainText::Mnemonic(name)));
            action->setToolTip(PlainText::ToolTip(translated("QObject", "Logout %1").arg(name)));
            action->setEnabled(signedIn());
        });
    add(
        PublishModel, [this] { m_modelManager.OnPublishModel(); }, unpublished);
    add(
        SynchronizeModel, [this] { m_modelManager.OnSynchronizeModel(); }, published);
    add(
        ResetPublishStatus, [this] { m_modelManager.OnResetModelPublishStatus(); }, published);
    add(
        Groups, [this] { m_groupManager.OnGroupDetail(); }, [this] { return signedIn(); });
    add(
        AdministerGroups, [this] { m_groupManager.OnManageGroups(); }, account);
    add(
        AccountAdmins, [this] { m_userManager.OnManageUsers(); }, account);
    add(
        ManageGroupUsers, [this] { m_groupUserManager.OnManageGroupUsers(); }, account);
    // An empty access: the manager falls back to the preference's group.
    add(
        OnlineModels, [this] { m_modelManager.OnManageModels(AccessInfo()); }, account);
}

void Service::SetUpUi()
{
    createActions();
    // Made before the check for a host, so testing mode has its suite even without one, and before
    // installScriptObject, which hands the suite to the script object only when it creates it.
    if (m_testingMode && !m_testSuite) {
        m_testSuite = std::make_unique<ServiceTestSuite>(m_loginManager, m_modelManager, m_fernwaveManager,
                                                         m_userPreferenceManager);
    }
    KvoApplication* app = KvoApplication::Instance();
    if (!app) {
        return;
    }
    registerActions(*app);

    KvoMainWindow* window = app->GetMainWindow();
    if (window) {
        // The table is indexed by the id, not by the position in this list: Login comes first here
        // but takes row 8 of kActions.
        for (ActionId id : kCommandOrder) {
            window->RegisterCommand(QString::fromLatin1(kActions[id].commandId).toStdWString(), m_actions[id],
                                    this);
        }
        // Connected before the tab is inserted, so an update sent during the insertion is not
        // missed.
        connect(window, &KvoMainWindow::UpdateTab, this, &Service::OnUpdateRibbonTab);
        window->InsertRibbonTab(QDir(app->GetResourceFolder()).filePath(kTabLayout), kTabManage);
        connect(window, &KvoMainWindow::RegisterServiceCallback, &m_zeroDocPage,
                &ZeroDocPage::OnRegisterServiceCallback);
        connect(window, &KvoMainWindow::FillZerodocMenu, &m_zeroDocPage, &ZeroDocPage::OnFillZerodocMenu);
        connect(window, &KvoMainWindow::ZerodocLinkClicked, &m_zeroDocPage,
                &ZeroDocPage::OnZerodocLinkClicked);
    }
    if (m_testSuite) {
        m_testSuite->SetUpUi();
    }
    // Covers an engine that exists already; the connection below covers one initialised later. A
    // null engine is ignored.
    installScriptObject(app->GetScriptEngine());
    connect(app, &KvoApplication::ScriptEngineInitialized, this, &Service::installScriptObject);

    if (accessValid()) {
        // A sign-in restored at start-up: as after a fresh one.
        loadPreferenceInBackground();
    } else {
        m_zeroDocPage.ResetModelList();
    }
}

// Both tabs are removed whatever the mode. The actions themselves live on until the service is
// deleted.
void Service::CleanUi()
{
    const KvoApplication* app = KvoApplication::Instance();
    if (KvoMainWindow* window = app ? app->GetMainWindow() : nullptr) {
        window->RemoveRibbonTab(kTabCollaborate);
        window->RemoveRibbonTab(kTabCollaborateTesting);
    }
}

void Service::installScriptObject(QScriptEngine* engine)
{
    if (!engine) {
        return;
    }
    // The object is created once and shared: an engine initialised later gets a new wrapper around
    // the same ServiceScript.
    if (!m_script) {
        m_script = new ServiceScript(m_loginManager, m_accessManager, m_modelManager, this);
        m_script->SetTestSuite(m_testSuite.get());
    }
    // With newQObject's default ownership the engine does not delete the object; it remains a
    // child of the service.
    engine->globalObject().setProperty(kScriptObject, engine->newQObject(m_script));
}

void Service::OnUpdateRibbonTab(const QString& tab)
{
    if (tab == kTabCollaborate) {
        OnUpdateUi();
    }
}

void Service::OnUpdateUi()
{
    const KvoApplication* app = KvoApplication::Instance();
    if (!app) {
        return;
    }
    // Kept by hand, as is kCommandOrder. A new ActionId has to be added to both, or its action is
    // created but never updated here or never registered as a command.
    static const ActionId order[] = {
        PublishModel,     SynchronizeModel, OnlineModels,       Groups, AccountAdmins,
        AdministerGroups, ManageGroupUsers, ResetPublishStatus, Login,  Logout};
    for (ActionId id : order) {
        app->GetUiManager()->UpdateAction(m_actions[id]);
    }
}

} // namespace kvo
