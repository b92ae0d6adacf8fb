#pragma once
// The service plug-in's singleton: it owns the plug-in's long-lived objects (the login manager,
// the security manager, the access manager, the traffic model, the ribbon actions and the script
// object) and, while it is built, prepares the process for the service: the request frame's TLS
// settings, the sign-in, and what git child processes need (GitProcessSetup).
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
//   memberships from the service; all are reset when it goes. The user preference is loaded at sign-in, saved
//   (forced) before sign-out and cleared after it and when the session expires.
// GUI thread only.

#include "service_plugin/Core/GitProcessSetup.h"
#include "service_plugin/Managers/AccessManager.h"
#include "service_plugin/Managers/FernwaveManager.h"
#include "service_plugin/Managers/GroupScenarioManager.h"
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

    LoginManager& GetLoginManager() { return m_loginManager; }
    SecurityManager& GetSecurityManager() { return m_securityManager; }
    AccessManager& GetAccessManager() { return m_accessManager; }
    ModelManager& GetModelManager() { return m_modelManager; }
    UserManager& GetUserManager() { return m_userManager; }
    UserGroupManager& GetUserGroupManager() { return m_userGroupManager; }
    UserModelManager& GetUserModelManager() { return m_userModelManager; }
    GroupScenarioManager& GetGroupScenarioManager() { return m_groupScenarioManager; }
    FernwaveManager& GetFernwaveManager() { return m_fernwaveManager; }
    UserPreferenceManager& GetUserPreferenceManager() { return m_userPreferenceManager; }
    const GitProcessSetup& GetGitProcessSetup() const { return m_gitSetup; }
    // The built-in service test suite: made by SetUpUi in testing mode, else null.
    ServiceTestSuite* GetTestSuite() const { return m_testSuite.get(); }
    // Null before SetUpUi.
    QAction* GetAction(ActionId id) const { return id < ActionCount ? m_actions[id] : nullptr; }

    // Creates the ribbon actions, registers them with the host, shows the tab "ID_Tab_Collaborate"
    // and puts the script object "service" into the host's script engine. Without a host
    // application only the actions are made.
    void SetUpUi();
    // Removes the service's ribbon tabs.
    void CleanUi();

public slots:
    void OnUpdateUi();
    void OnUpdateRibbonTab(const QString& tab);

private:
    void createActions();
    void installManagerHooks();
    void installScriptObject(QScriptEngine* engine);

    QList<QSslError> m_ignorableSslErrors;
    QAction* m_actions[ActionCount] = {};
    LoginManager m_loginManager;
    SecurityManager m_securityManager;
    AccessManager m_accessManager;
    ModelManager m_modelManager;
    UserManager m_userManager;
    UserGroupManager m_userGroupManager;
    UserModelManager m_userModelManager;
    GroupScenarioManager m_groupScenarioManager;
    FernwaveManager m_fernwaveManager;
    UserPreferenceManager m_userPreferenceManager;
    QSettings* m_settings;
    bool m_testingMode;
    GitProcessSetup m_gitSetup;
    NetworkModel* m_networkModel = nullptr; // child
    ServiceScript* m_script = nullptr;      // child
    // Last, so it goes before the managers it uses.
    std::unique_ptr<ServiceTestSuite> m_testSuite;
};

} // namespace kvo
