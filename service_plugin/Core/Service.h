#pragma once
// The service plug-in's singleton: it owns the plug-in's long-lived objects (the login, account,
// security, access, model, user, group, group-user, group-model, group-scenario, user-group,
// user-model, e-mail, notification and user-preference managers, the start page, the traffic
// model, the ribbon actions and the script object) and, while it is built, prepares the process
// for the service: the request frame's TLS settings, the sign-in, and what git child processes
// need (GitProcessSetup).
//
// Contract for the rest of the plug-in and for the scenario plug-in:
// - Instance() is the loaded service or null. Initialize (message 0 of the entry) builds it with
//   the host's settings and sets up its user interface; a second Initialize builds nothing and
//   returns 1. Uninitialize (message 1) removes its ribbon tabs and deletes it.
// - The getters return references to members that live as long as the service; the managers
//   that later parts add join as members in the same way.
// - Testing mode (the test certificate trusted, its self-signed, host-name and expiry errors
//   ignored for exactly that certificate) is on only when a settings object says
//   "ShowTestingMenu"; without settings it is off. Outside testing mode no SSL error is ignored.
// - While it lives, its login manager is the LoginSession of the records, the request frame and
//   the operations, the current access (ServiceHooks) is its access manager's, its model manager
//   posts through its notification manager, the administration managers' hooks (ManagerHooks)
//   answer from its user preference manager and the host, and the security manager reads
//   memberships from the service; all are reset when it goes. The user preference is loaded at
//   sign-in (a fresh one, and one restored at start-up) on a worker while the host waits, then the
//   start page shows the preference's group; it is saved (forced) before sign-out and cleared
//   after it and when the session expires, and the start page then shows the signed-out menu.
// - The ribbon commands' enable rules: Login while nobody is signed in; Logout and Groups while
//   someone is; the administration commands and Online Models also need a valid current access;
//   Publish Model needs an open model without an online origin, Synchronize Model and Reset
//   Publish Status one with it.
// - A model database that the host upgrades while opening it is disconnected from the service.
// GUI thread only.

#include "service_plugin/Core/GitProcessSetup.h"
#include "service_plugin/Core/ZeroDocPage.h"
#include "service_plugin/Managers/AccessManager.h"
#include "service_plugin/Managers/AccountManager.h"
#include "service_plugin/Managers/EmailManager.h"
#include "service_plugin/Managers/FernwaveManager.h"
#include "service_plugin/Managers/GroupManager.h"
#include "service_plugin/Managers/GroupModelManager.h"
#include "service_plugin/Managers/GroupScenarioManager.h"
#include "service_plugin/Managers/GroupUserManager.h"
#include "service_plugin/Managers/LoginManager.h"
#include "service_plugin/Managers/Model/ModelManager.h"
#include "service_plugin/Managers/SecurityManager.h"
#include "service_plugin/Managers/UserGroupManager.h"
#include "service_plugin/Managers/UserManager.h"
#include "service_plugin/Managers/UserModelManager.h"
#include "service_plugin/Managers/UserPreferenceManager.h"
#include "service_plugin/ServicePluginExport.h"

#include <QList>
#include <QObject>
#include <QSslError>
#include <QString>

#include <memory>

class QAction;
class QScriptEngine;
class QSettings;

namespace kvo {

class KvoApplication;
class KvoDocument;
class NetworkModel;
class ServiceScript;
class ServiceTestSuite;

class YMR_SERVICE_EXPORT Service : public QObject
{
    Q_OBJECT
public:
    // The certificate of the test service, PEM text with line feeds.
    static const QString kstr_TEST_CERTIFICATE;
    // The host release the plug-in is built for: the first 9 characters of the host's version.
    static const QString kstr_HOST_RELEASE;

    // The ribbon actions, in the order of the members.
    enum ActionId
    {
        PublishModel,
        SynchronizeModel,
        OnlineModels,
        AccountAdmins,
        AdministerGroups,
        ManageGroupUsers,
        Groups,
        ResetPublishStatus,
        Login,
        Logout,
        ActionCount
    };

    // settings: the host's, not owned, may be null. Runs the heartbeat and the sign-on set-up when
    // the service is enabled (blocking for at most "ServiceTimeout" milliseconds).
    explicit Service(QSettings* settings);
    ~Service() override;

    static Service* Instance();
    static int Initialize();
    static int Uninitialize();

    const QList<QSslError>& GetIgnorableSslCertErrors() const { return m_ignorableSslErrors; }
    bool IsTestingMode() const { return m_testingMode; }

    ZeroDocPage& GetZeroDocPage() { return m_zeroDocPage; }
    LoginManager& GetLoginManager() { return m_loginManager; }
    AccountManager& GetAccountManager() { return m_accountManager; }
    SecurityManager& GetSecurityManager() { return m_securityManager; }
    AccessManager& GetAccessManager() { return m_accessManager; }
    ModelManager& GetModelManager() { return m_modelManager; }
    UserManager& GetUserManager() { return m_userManager; }
    GroupManager& GetGroupManager() { return m_groupManager; }
    GroupUserManager& GetGroupUserManager() { return m_groupUserManager; }
    GroupModelManager& GetGroupModelManager() { return m_groupModelManager; }
    GroupScenarioManager& GetGroupScenarioManager() { return m_groupScenarioManager; }
    UserGroupManager& GetUserGroupManager() { return m_userGroupManager; }
    UserModelManager& GetUserModelManager() { return m_userModelManager; }
    EmailManager& GetEmailManager() { return m_emailManager; }
    FernwaveManager& GetFernwaveManager() { return m_fernwaveManager; }
    UserPreferenceManager& GetUserPreferenceManager() { return m_userPreferenceManager; }
    const GitProcessSetup& GetGitProcessSetup() const { return m_gitSetup; }
    // The built-in service test suite: made by SetUpUi in testing mode, else null.
    ServiceTestSuite* GetTestSuite() const { return m_testSuite.get(); }
    // Null before SetUpUi.
    QAction* GetAction(ActionId id) const { return id < ActionCount ? m_actions[id] : nullptr; }

    // Creates the ribbon actions, registers them with their triggers and enable rules, shows the
    // tab "ID_Tab_Collaborate", connects the host's start page and puts the script object
    // "service" into the host's script engine. With a valid current access (a restored sign-in)
    // it loads the user preference, then the start page. Without a host application only the
    // actions are made.
    void SetUpUi();
    // Removes the service's ribbon tabs.
    void CleanUi();

signals:
    void UserPreferenceLoaded(bool forceRefresh = true);

public slots:
    void OnUpdateUi();
    void OnUpdateRibbonTab(const QString& tab);
    // Loads the user preference, then emits UserPreferenceLoaded(true).
    void LoadUserPreference();

private:
    void createActions();
    void registerActions(KvoApplication& app);
    void installManagerHooks();
    void installScriptObject(QScriptEngine* engine);
    // The preference load of a sign-in, on a worker while the host waits; then the start page.
    void loadPreferenceInBackground();
    bool signedIn() const { return m_loginManager.IsLoginValid(); }
    bool accessValid() const { return m_accessManager.GetAccessInfo().IsValid(); }
    // The host's active document; null when no model is open.
    static KvoDocument* activeDocument();
    // Whether the document's model repository has the remote "origin".
    static bool isPublished(KvoDocument* document);

    QList<QSslError> m_ignorableSslErrors;
    QAction* m_actions[ActionCount] = {};
    LoginManager m_loginManager;
    AccountManager m_accountManager;
    SecurityManager m_securityManager;
    AccessManager m_accessManager;
    ModelManager m_modelManager;
    UserManager m_userManager;
    GroupManager m_groupManager;
    GroupUserManager m_groupUserManager;
    GroupModelManager m_groupModelManager;
    GroupScenarioManager m_groupScenarioManager;
    UserGroupManager m_userGroupManager;
    UserModelManager m_userModelManager;
    EmailManager m_emailManager;
    FernwaveManager m_fernwaveManager;
    UserPreferenceManager m_userPreferenceManager;
    // Uses the managers above; destroyed before them.
    ZeroDocPage m_zeroDocPage;
    QSettings* m_settings;
    bool m_testingMode;
    GitProcessSetup m_gitSetup;
    NetworkModel* m_networkModel = nullptr; // child
    ServiceScript* m_script = nullptr;      // child
    // Last, so it goes before the managers it uses.
    std::unique_ptr<ServiceTestSuite> m_testSuite;
};

} // namespace kvo
