#pragma once
// The fixture operations of the built-in service test suite and the state they share: the access
// (service, account, group) that every fixture request and the test runner's group-model and
// group-scenario requests go to, the current test log, the service's managers that the tests use,
// and the e-mail address each test role signed in with.
//
// The state and the frame live here (Common), so that the managers can read the access; the
// operations that call the managers and the host are defined with the test suite
// (UnitTesting/UnitTestManager*.cpp). Every operation writes what it is about to do to the current
// test log (console and log file) and reports a failed service call as false (or a default record)
// instead of throwing; the exception that describes the failure logs itself at ERROR. An empty list
// sends nothing and succeeds. The access may be read from any thread (it takes a lock); everything
// else runs on the GUI thread.

#include "service_plugin/Common/AccessInfo.h"
#include "service_plugin/Common/AccountGroupInfo.h"
#include "service_plugin/Common/AccountInfo.h"
#include "service_plugin/Common/AccountUserInfo.h"
#include "service_plugin/Common/GroupUserInfo.h"
#include "service_plugin/Common/ModelHistoryInfo.h"
#include "service_plugin/Common/ModelInfo.h"
#include "service_plugin/ServicePluginExport.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

#include <memory>

namespace kvo {

class FernwaveManager;
class KvoDocument;
class LoginManager;
class ModelCity;
class ModelManager;
class UnitTestLog;
class UserPreferenceManager;
class UtAsyncDeleteModel;
class UtAsyncDownloadModel;
class UtAsyncSyncModel;

class YMR_SERVICE_EXPORT UnitTestManager
{
public:
    // The frame.
    static void SetAccessInfo(const AccessInfo& access);
    static AccessInfo GetAccessInfo();
    // The service's managers; the first call with a login manager keeps them, later calls change
    // nothing. Not owned.
    static void Initialize(LoginManager* login, ModelManager* models, FernwaveManager* notifications,
                           UserPreferenceManager* preferences);
    // Forgets the managers (the service that owned them goes).
    static void Reset();
    static LoginManager* GetLoginManager();
    static ModelManager* GetModelManager();
    static FernwaveManager* GetFernwaveManager();
    static UserPreferenceManager* GetUserPreferenceManager();
    static void SetLog(UnitTestLog* log);
    static UnitTestLog* GetLog();
    // To console and log file of the current test log; nothing without one.
    static void WriteLine(const QString& text);

    // Accounts and account users.
    static AccountInfo GetAccount(const AccessInfo& access);
    static bool AddAccountUsers(const QList<AccountUserInfo>& users);
    static bool UpdateAccountUsers(const QList<AccountUserInfo>& users);
    static bool DeleteAccountUsers(const QList<AccountUserInfo>& users);
    static bool AddAccountUser(const AccountUserInfo& user) { return AddAccountUsers({user}); }
    static bool UpdateAccountUser(const AccountUserInfo& user) { return UpdateAccountUsers({user}); }
    static bool DeleteAccountUser(const AccountUserInfo& user) { return DeleteAccountUsers({user}); }
    static bool ListAccountUsers(QList<AccountUserInfo>& users, bool withAdmins);

    // Account groups; FindAccountGroup gives GroupId 0 when no group of that name (any case) is
    // there or the service cannot be asked.
    static bool AddAccountGroups(const QList<AccountGroupInfo>& groups);
    static bool UpdateAccountGroups(const QList<AccountGroupInfo>& groups);
    static bool DeleteAccountGroups(const QList<AccountGroupInfo>& groups);
    static bool AddAccountGroup(const AccountGroupInfo& group) { return AddAccountGroups({group}); }
    static bool UpdateAccountGroup(const AccountGroupInfo& group) { return UpdateAccountGroups({group}); }
    static bool DeleteAccountGroup(const AccountGroupInfo& group) { return DeleteAccountGroups({group}); }
    static bool ListAccountGroups(QList<AccountGroupInfo>& groups);
    static AccountGroupInfo FindAccountGroup(const QString& name);

    // Group users, a user's groups, models.
    static bool AddGroupUsers(const QList<GroupUserInfo>& users);
    static bool UpdateGroupUsers(const QList<GroupUserInfo>& users);
    static bool DeleteGroupUsers(const QList<GroupUserInfo>& users);
    static bool AddGroupUser(const GroupUserInfo& user) { return AddGroupUsers({user}); }
    static bool UpdateGroupUser(const GroupUserInfo& user) { return UpdateGroupUsers({user}); }
    static bool DeleteGroupUser(const GroupUserInfo& user) { return DeleteGroupUsers({user}); }
    static bool ListGroupUsers(const AccountGroupInfo& group, QList<GroupUserInfo>& users);
    static bool ListUserGroups(const AccountUserInfo& user, QList<AccountGroupInfo>& groups);
    static bool ListGroupModels(const AccountGroupInfo& group, QList<ModelInfo>& models);
    static bool ListAccountModels(QList<ModelInfo>& models);
    static bool DeleteModel(const ModelInfo& model);

    // Online models. GetGroupModel and GetAccountModel (this one with the proposals) fill model with
    // the last model of that name (any case) in the group; both throw 0x1203 when there is none
    // (CheckModelIds). The others report failures as false.
    static void GetGroupModel(const AccountGroupInfo& group, const QString& name, ModelInfo& model);
    static void GetAccountModel(const AccountGroupInfo& group, const QString& name, ModelInfo& model);
    static bool CheckModelIds(int groupId, int modelId, const QString& name);
    static bool GetModelHistory(const AccountGroupInfo& group, const QString& name,
                                QList<ModelHistoryInfo>& history, const QString& proposal,
                                const QDateTime& start, const QDateTime& end);
    static bool DeleteModelProposal(const AccountGroupInfo& group, const QString& name,
                                    const QString& proposal);

    // Scenarios of the access's group.
    static bool ListGroupScenarios(const QString& name, const QString& accountPath);
    static bool AddGroupScenario(const QString& packageFile, const QString& displayName, bool isPublic,
                                 const QString& accountPath);
    static bool DeleteGroupScenario(const QString& name);
    static bool SetScenarioAccessibility(const QString& name);
    // Downloads "<account>/group/<group>/scenario/<resourceName>" into folder.
    static bool GetScenarioResource(const QString& resourceName, const QString& folder);

    // Closes the host's active model; true when none was open or it closed.
    static bool CloseModel();

    // Local models in the host's model directory ("<folder>/<name>.sqlite" beside "<name>.files").
    // Names are plain file names: one with a path separator or ".." is refused (false).
    static QString GetModelDirectory();
    // A new model made by the host (KvoApplication::NewCityModel) with the proposals as branches,
    // left open as the active document; false when it exists already or a proposal cannot be made
    // (the branches made so far stay).
    static bool CreateModel(const QString& name, const QStringList& proposals);
    // Publishes the model of the model directory, opened in the host, into the account group of
    // that name (any case); false when the group or the model is not there or the publication
    // fails.
    static bool PublishModel(const QString& name, const QString& groupName, const QString& description,
                             const QStringList& proposals);
    // Deletes the model database and its files folder through the host (which closes it when it
    // is active); folder ends with a separator (empty: the model directory). True when the
    // database is gone, also when there was none.
    static bool DeleteModelData(const QString& name, const QString& folder);

    // Local models as documents of the host. folder ends with a separator; empty means the model
    // directory. OpenModel keeps the active document when it is that model in that folder, else
    // closes it and has the host open "<folder><name>.sqlite"; null (logged) when the host opens
    // nothing. The document stays the host's.
    static KvoDocument* OpenModel(const QString& name, const QString& folder);
    static ModelCity* OpenCityModel(const QString& name, const QString& folder);
    // Synchronises the open local model with its online copy: the group's model of that name, or
    // the given record's ids; with no proposals, every local proposal goes up (a user who may not
    // publish only receives). False on any failure.
    static bool SynchronizeModel(const AccountGroupInfo& group, const QString& name,
                                 const QString& description, const QStringList& proposals,
                                 const QString& folder);
    static bool SynchronizeModel(const ModelInfo& model, const QString& name, const QString& description,
                                 const QStringList& proposals);
    static bool SynchronizeModel(const AccountGroupInfo& group, const QString& name);
    // Disconnects the local model from the service (its "origin"); true for a model without one.
    static bool ResetPublishStatus(const QString& name, const QString& folder);
    // Inserts one coverage into the model on the proposal (empty: the active one); the change is
    // committed by the next synchronisation or switch. False when switching to the proposal
    // throws.
    static bool AddMinorChange(const QString& name, const QString& proposal, const QString& folder);

    // Local proposals (branches of the model's repository). GetProposals appends the branch names
    // to names; AddProposal refuses a proposal that exists; SwitchProposal creates a missing one
    // and makes it the active version.
    static bool GetProposals(ModelCity* model, QStringList& names);
    static bool AddProposal(const QString& name, const QString& proposal, const QString& folder);
    static bool SwitchProposal(const QString& name, const QString& proposal, const QString& folder);

    // The contexts of the model operations on threads of their own (before the thread starts):
    // the fixture access, the model; a download goes to folder under the model's name and is not
    // opened, a delete posts no notification. The thread's success flag goes back to false.
    static void MakeDownloadContext(UtAsyncDownloadModel& thread, const ModelInfo& model,
                                    const QString& folder);
    static void MakeDeleteModelContext(UtAsyncDeleteModel& thread, const ModelInfo& model);
    // Synchronises "<folder>/<model name>.sqlite" without a document; the database is opened here
    // (a file that does not open leaves it closed, and the flow then fails).
    static void MakeSynchronizeContext(UtAsyncSyncModel& thread, const ModelInfo& model,
                                       const QString& folder, const QStringList& publishProposals,
                                       const QStringList& proposals);

    // Downloads the group's model into folder as targetName (empty: the model's own name) and,
    // with open, hands it to the host to open. A model the group does not have throws 0x1203
    // (GetGroupModel); a failed download is false.
    static bool DownloadModel(const AccountGroupInfo& group, const QString& name, bool open,
                              const QString& targetName, const QString& folder);
    // Deletes the folder "<model directory><name>" with its content; true when it is not there
    // afterwards. A name with a path separator or ".." is refused (false).
    static bool DeleteModelFolder(const QString& name);

    // Deletes a local proposal (a branch of the repository of "<folder><name>.sqlite"; empty
    // folder: the model directory); "master" is never deleted, an active proposal is left for
    // "master" first. False for a proposal the model lacks and on refusals.
    static bool DeleteLocalProposal(const QString& name, const QString& proposal, const QString& folder);

    // Imports raster files as terrain textures of the model "<model directory><name>.sqlite" as
    // the host has it open (OpenModel); an empty list takes the test configuration's raster files
    // (UnitTestConfig::RasterFiles) and leaves them in files. False when the model does not open
    // or a file proposes an import that is not a raster one; a failed import of one file is
    // logged and does not change the result.
    static bool AddRasterData(const QString& name, QStringList& files);
    // The same for the model "<folder><name>.sqlite" (folder ends with a separator).
    static bool AddRasterData(const QString& name, const QString& folder, QStringList& files);
    // The first import record of the model of the model directory, open in the host, imported
    // again (its import's answer) or its objects removed (true once a record exists); false
    // without a model or a record.
    static bool ReimportFirstDataSource(const QString& name);
    static bool RemoveFirstDataSource(const QString& name);

    // Asks for (interactive) or takes from the test configuration the role's test account and
    // signs it in beside the administrator (LoginManager::SetUpUserConfiguration). Throws 0x108
    // when the tester cancels, 0x102 for another role or an account without configuration.
    static void SetUpTestUser(const QString& role);
    // The address each role signed in with; empty until then.
    static QString& ReaderEmail();
    static QString& AuthorEmail();
    static QString& PublisherEmail();

private:
    UnitTestManager() = delete;
};

} // namespace kvo
