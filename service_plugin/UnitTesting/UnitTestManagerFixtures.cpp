// The fixture operations of UnitTestManager (Common/UnitTestManager.h) that call the service's
// managers and the host: accounts, users, groups, members, models, scenarios, the host's model and
// the test roles' sign-in.

#include "service_plugin/Common/UnitTestManager.h"

#include "service_plugin/Exceptions/ServiceException.h"
#include "service_plugin/Managers/AccountManager.h"
#include "service_plugin/Managers/GroupManager.h"
#include "service_plugin/Managers/GroupModelManager.h"
#include "service_plugin/Managers/GroupScenarioManager.h"
#include "service_plugin/Managers/GroupUserManager.h"
#include "service_plugin/Managers/LoginManager.h"
#include "service_plugin/Managers/Model/DeleteModelContext.h"
#include "service_plugin/Managers/Model/DeleteProposalContext.h"
#include "service_plugin/Managers/Model/ModelDeleteManager.h"
#include "service_plugin/Managers/Model/ModelManager.h"
#include "service_plugin/Managers/UserGroupManager.h"
#include "service_plugin/Managers/UserManager.h"
#include "service_plugin/UnitTesting/AsyncOperations/UtAsyncDeleteModel.h"
#include "service_plugin/UnitTesting/AsyncOperations/UtAsyncDownloadModel.h"
#include "service_plugin/UnitTesting/UnitTestConfig.h"
#include "service_plugin/UnitTesting/UnitTestLog.h"
#include "service_plugin/Utils/LogSources.h"

#include "YMR_Framework/KvoApplication.h"

#include <QInputDialog>
#include <QLineEdit>
#include <QRegularExpression>

#include <functional>

namespace kvo {

namespace {

// Runs service operations for tests and reduces their outcome to log lines and a plain result. A
// typical operation logs what it is about to do, then calls a manager inside guardedFixture with
// the access data from GetAccessInfo, so a failure comes back as false and not as an exception;
// lists come back through reference parameters. The lookups GetGroupModel and GetAccountModel
// throw when no valid model results, and rely on the guards of GetModelHistory and
// DeleteModelProposal. SetUpTestUser stands apart: it takes a role's credentials from dialogs or
// the configuration, stores the address in that role's shared slot and passes both to the login
// manager, with failures thrown to the caller.
const QString kScopeProposals = QStringLiteral("@proposals");

// Runs call; a failure is converted (a new exception logs itself) and dropped: false.
bool guardedFixture(int line, const std::function<void()>& call)
{
    // The catch-all covers everything the lambda does, including GetAccessInfo and the exceptions
    // that fixtures throw themselves, so those fixtures can use a throw as a short way to return
    // false.
    try {
        call();
        return true;
    } catch (...) {
        // Capture gets no exception object and must find the one in flight, so it has to be called
        // inside this handler. The line is the caller's __LINE__, which makes the log point at the
        // fixture and not at this helper.
        ServiceException::Capture(logsrc::UnitTestManager, line);
        return false;
    }
}

// The header goes out even for an empty list, so the log shows that the step was reached. Callers
// run this before the service call, which leaves the records in the log when that call fails.
template <typename Record, typename Format>
void writeRecords(const QString& header, const QList<Record>& records, Format format)
{
    UnitTestManager::WriteLine(header);
    for (const Record& record : records) {
        UnitTestManager::WriteLine(format(record));
    }
}

// The column order matches the "User, Admin" header written by AddAccountUsers and
// UpdateAccountUsers; change the two together.
QString accountUserLine(const AccountUserInfo& user)
{
    return QStringLiteral("%1, %2").arg(user.GetUserEmail()).arg(user.GetAdminFlag());
}

// Gives the five columns of the headers in AddGroupUsers and UpdateGroupUsers. DeleteGroupUsers
// formats its own line because it leaves out the role.
QString groupUserLine(const GroupUserInfo& user)
{
    return QStringLiteral("%1, %2, %3, %4, %5")
        .arg(user.GetGroupId())
        .arg(user.GetGroupName())
        .arg(user.GetUserId())
        .arg(user.GetUserEmail(), user.GetGroupUserRole());
}

const QRegularExpression& emailPattern()
{
    static const QRegularExpression pattern(QStringLiteral("\\b[A-Z0-9._%+-]+@[A-Z0-9.-]+\\.[A-Z]{2,6}\\b"),
                                            QRegularExpression::CaseInsensitiveOption);
    return pattern;
}

// Maps a role to the shared address slot of UnitTestManager, so that writing through the pointer
// changes what ReaderEmail, AuthorEmail or PublisherEmail returns. The comparison is
// case-sensitive.
QString* roleEmail(const QString& role)
{
    if (role == QLatin1String("Reader")) {
        return &UnitTestManager::ReaderEmail();
    }
    if (role == QLatin1String("Author")) {
        return &UnitTestManager::AuthorEmail();
    }
    if (role == QLatin1String("Publisher")) {
        return &UnitTestManager::PublisherEmail();
    }
    // Any other text, such as "reader" in lower case, gives null, which SetUpTestUser turns into
    // an exception.
    return nullptr;
}

// Declared noreturn because SetUpTestUser goes on after a dialog only when the user confirmed it.
// SEC_CANCELED lets a caller tell a cancelled dialog from a missing configuration, which uses
// SEC_INVALID_ARGUMENT.
[[noreturn]] void cancelled()
{
    throw ServiceException(logsrc::UnitTestManager, __LINE__, SEC_CANCELED,
                           std::wstring(L"The sign-in of the test user was canceled."));
}

} // namespace

void UnitTestManager::WriteLine(const QString& text)
{
    // Without a log the text is dropped, so fixtures can write lines before checking anything
    // else.
    if (UnitTestLog* log = GetLog()) {
        log->Write(text, UnitTestLog::Console | UnitTestLog::LogFile);
    }
}

// The result carries no success flag: when the service call fails, the caller gets a
// default-constructed AccountInfo.
AccountInfo UnitTestManager::GetAccount(const AccessInfo& access)
{
    WriteLine(QStringLiteral("Getting accounts...\nLocation, AccountID"));
    WriteLine(QStringLiteral("%1, %2").arg(access.GetServiceHost(), access.GetAccountId()));
    AccountInfo account;
    // The assignment happens after the manager has returned, so an exception leaves account as it
    // was constructed.
    guardedFixture(__LINE__, [&] { account = AccountManager::GetAccount(access); });
    return account;
}

bool UnitTestManager::AddAccountUsers(const QList<AccountUserInfo>& users)
{
    writeRecords(QStringLiteral("Adding account users...\nUser, Admin"), users, accountUserLine);
    // An empty list counts as success and the service is not called; the short circuit skips the
    // guard. The add, update and delete fixtures for users, groups and members follow the same
    // rule.
    return users.isEmpty() ||
           guardedFixture(__LINE__, [&] { UserManager::AddAccountUsers(GetAccessInfo(), users); });
}

bool UnitTestManager::UpdateAccountUsers(const QList<AccountUserInfo>& users)
{
    // Logged with the same line format as AddAccountUsers, so the two log sections can be compared
    // line by line.
    writeRecords(QStringLiteral("Updating account users...\nUser, Admin"), users, accountUserLine);
    return users.isEmpty() ||
           guardedFixture(__LINE__, [&] { UserManager::UpdateAccountUsers(GetAccessInfo(), users); });
}

bool UnitTestManager::DeleteAccountUsers(const QList<AccountUserInfo>& users)
{
    // The user id is logged beside the address here, unlike when users are added or updated.
    writeRecords(QStringLiteral("Deleting account users...\nUserId, User"), users,
                 [](const AccountUserInfo& u) {
                     return QStringLiteral("%1, %2").arg(u.GetUserId()).arg(u.GetUserEmail());
                 });
    return users.isEmpty() ||
           guardedFixture(__LINE__, [&] { UserManager::DeleteAccountUsers(GetAccessInfo(), users); });
}

bool UnitTestManager::ListAccountUsers(QList<AccountUserInfo>& users, bool withAdmins)
{
    WriteLine(withAdmins ? QStringLiteral("Listing account users with admins...")
                         : QStringLiteral("Listing account users..."));
    // The manager fills the caller's list directly. After a false result its content should not be
    // relied on, because the call may have stopped at any point.
    return guardedFixture(__LINE__,
                          [&] { UserManager::ListAccountUsers(GetAccessInfo(), users, withAdmins); });
}

bool UnitTestManager::AddAccountGroups(const QList<AccountGroupInfo>& groups)
{
    writeRecords(QStringLiteral("Adding account groups...\nGroup, Description"), groups,
                 [](const AccountGroupInfo& g) {
                     return QStringLiteral("%1, %2").arg(g.GetGroupName(), g.GetGroupDescription());
                 });
    return groups.isEmpty() ||
           guardedFixture(__LINE__, [&] { GroupManager::AddAccountGroups(GetAccessInfo(), groups); });
}

bool UnitTestManager::UpdateAccountGroups(const QList<AccountGroupInfo>& groups)
{
    writeRecords(QStringLiteral("Updating account groups...\nGroup"), groups,
                 [](const AccountGroupInfo& g) { return g.GetGroupName(); });
    return groups.isEmpty() ||
           guardedFixture(__LINE__, [&] { GroupManager::UpdateAccountGroups(GetAccessInfo(), groups); });
}

bool UnitTestManager::DeleteAccountGroups(const QList<AccountGroupInfo>& groups)
{
    writeRecords(QStringLiteral("Deleting account groups...\nGroup"), groups,
                 [](const AccountGroupInfo& g) { return g.GetGroupName(); });
    return groups.isEmpty() ||
           guardedFixture(__LINE__, [&] { GroupManager::DeleteAccountGroups(GetAccessInfo(), groups); });
}

bool UnitTestManager::ListAccountGroups(QList<AccountGroupInfo>& groups)
{
    WriteLine(QStringLiteral("Listing account groups..."));
    return guardedFixture(__LINE__, [&] { GroupManager::ListAccountGroups(GetAccessInfo(), groups); });
}

// Finds a group by name, ignoring case, among the groups that the current user can list. A failed
// call and an unknown name look the same to the caller: a default-constructed group. PublishModel
// recognises this by group id 0.
AccountGroupInfo UnitTestManager::FindAccountGroup(const QString& name)
{
    AccountGroupInfo found;
    guardedFixture(__LINE__, [&] {
        const AccessInfo access = GetAccessInfo();
        const AccountUserInfo user = UserManager::GetCurrentAccountUser(access, true);
        QList<AccountGroupInfo> groups;
        // The choice of listing depends on the user's admin flag: an administrator searches the
        // account's groups, another user those listed for their own user id.
        if (user.GetAdminFlag()) {
            GroupManager::ListAccountGroups(access, groups);
        } else {
            UserGroupManager::ListUserGroups(access, user.GetUserId(), QString(), groups, false);
        }
        for (const AccountGroupInfo& group : groups) {
            if (group.GetGroupName().compare(name, Qt::CaseInsensitive) == 0) {
                found = group;
                // Leaves the lambda, not the method. The first match wins, and found reaches the
                // caller through the capture by reference.
                return;
            }
        }
    });
    return found;
}

bool UnitTestManager::AddGroupUsers(const QList<GroupUserInfo>& users)
{
    writeRecords(QStringLiteral("Adding group users...\nGroupId, Group, UserId, User, Role"), users,
                 groupUserLine);
    return users.isEmpty() ||
           guardedFixture(__LINE__, [&] { GroupUserManager::AddGroupUsers(GetAccessInfo(), users); });
}

bool UnitTestManager::UpdateGroupUsers(const QList<GroupUserInfo>& users)
{
    writeRecords(QStringLiteral("Update group users...\nGroupId, Group, UserId, User, Role"), users,
                 groupUserLine);
    return users.isEmpty() ||
           guardedFixture(__LINE__, [&] { GroupUserManager::UpdateGroupUsers(GetAccessInfo(), users); });
}

bool UnitTestManager::DeleteGroupUsers(const QList<GroupUserInfo>& users)
{
    writeRecords(QStringLiteral("Update group users...\nGroupId, Group, UserId, User"), users,
                 [](const GroupUserInfo& u) {
                     return QStringLiteral("%1, %2, %3, %4")
                         .arg(u.GetGroupId())
                         .arg(u.GetGroupName())
                         .arg(u.GetUserId())
                         .arg(u.GetUserEmail());
                 });
    // As with the other member changes, an empty list returns true after the header has been
    // logged.
    return users.isEmpty() ||
           guardedFixture(__LINE__, [&] { GroupUserManager::DeleteGroupUsers(GetAccessInfo(), users); });
}

bool UnitTestManager::ListGroupUsers(const AccountGroupInfo& group, QList<GroupUserInfo>& users)
{
    WriteLine(QStringLiteral("Listing group users..."));
    return guardedFixture(__LINE__, [&] { GroupUserManager::ListGroupUsers(GetAccessInfo(), group, users); });
}

bool UnitTestManager::ListUserGroups(const AccountUserInfo& user, QList<AccountGroupInfo>& groups)
{
    WriteLine(QStringLiteral("Listing user '%1' groups...").arg(user.GetUserEmail()));
    return guardedFixture(__LINE__, [&] {
        // Uses the same manager call as the non-administrator path of FindAccountGroup, but for
        // the user passed in and not for the current one.
        UserGroupManager::ListUserGroups(GetAccessInfo(), user.GetUserId(), QString(), groups, false);
    });
}

bool UnitTestManager::ListGroupModels(const AccountGroupInfo& group, QList<ModelInfo>& models)
{
    WriteLine(QStringLiteral("Listing group models..."));
    // The group alone tells the manager what to list; unlike in the neighbouring fixtures, no
    // access data is passed.
    return guardedFixture(__LINE__, [&] { GroupModelManager::ListGroupModels(group, models); });
}

bool UnitTestManager::ListAccountModels(QList<ModelInfo>& models)
{
    WriteLine(QStringLiteral("Listing models..."));
    ModelManager* manager = GetModelManager();
    // A missing model manager gives false before the guard is entered, so no exception is raised
    // or logged for it.
    return manager && guardedFixture(__LINE__, [&] {
               manager->ListAccountModels(GetAccessInfo(), kScopeProposals, models);
           });
}

bool UnitTestManager::DeleteModel(const ModelInfo& model)
{
    ModelManager* manager = GetModelManager();
    // Both ids must be at least 1. A model that was never found, for example with group 5 and
    // model id 0, is refused here before any request is made.
    if (!manager || model.GetGroupId() < 1 || model.GetModelId() < 1) {
        return false;
    }
    return guardedFixture(__LINE__, [&] {
        // The context lives on the lambda's stack and is passed by address, so it is valid only
        // until DeleteModel returns. Its last flag is true here, whereas MakeDeleteModelContext
        // passes false.
        DeleteModelContext context{GetAccessInfo(), model, true};
        manager->GetModelDeleteManager().DeleteModel(&context);
    });
}

// Looks a model up by name in one group, ignoring case. When nothing matches, model keeps what the
// caller passed in and the final check judges those ids, so pass a fresh ModelInfo, as
// GetModelHistory does.
void UnitTestManager::GetGroupModel(const AccountGroupInfo& group, const QString& name, ModelInfo& model)
{
    QList<ModelInfo> models;
    // The result is not tested: ListGroupModels swallows a failure, the list is then usually short
    // or empty, and CheckModelIds reports the model as invalid.
    ListGroupModels(group, models);
    for (const ModelInfo& listed : models) {
        if (listed.GetModelName().compare(name, Qt::CaseInsensitive) == 0) {
            // The loop runs on after a match, so with several matching names the last one listed
            // is kept.
            model = listed;
        }
    }
    CheckModelIds(model.GetGroupId(), model.GetModelId(), name);
}

// Like GetGroupModel, but searches the account's listing made with the proposals scope, which
// DeleteModelProposal needs because it reads the model's proposals.
void UnitTestManager::GetAccountModel(const AccountGroupInfo& group, const QString& name, ModelInfo& model)
{
    ModelManager* manager = GetModelManager();
    QList<ModelInfo> models;
    if (manager) {
        // Called directly and not through the guarded ListAccountModels, so a service failure
        // reaches the caller with its own cause and is not reported as an invalid model.
        manager->ListAccountModels(GetAccessInfo(), kScopeProposals, models);
    }
    for (const ModelInfo& listed : models) {
        // The listing covers the account, where two groups may hold models of the same name; the
        // group id decides between them.
        if (listed.GetModelName().compare(name, Qt::CaseInsensitive) == 0 &&
            listed.GetGroupId() == group.GetGroupId()) {
            model = listed;
        }
    }
    CheckModelIds(model.GetGroupId(), model.GetModelId(), name);
}

// Returns true or throws, never false, so callers can ignore the result. Ids start at 1: group 5
// with model 0 throws, group 5 with model 1 passes.
bool UnitTestManager::CheckModelIds(int groupId, int modelId, const QString& name)
{
    if (groupId < 1 || modelId < 1) {
        throw ServiceException(logsrc::UnitTestManager, __LINE__, SEC_INVALID_TEST_MODEL,
                               QStringLiteral("The model is invalid'%1'").arg(name).toStdWString());
    }
    return true;
}

bool UnitTestManager::GetModelHistory(const AccountGroupInfo& group, const QString& name,
                                      QList<ModelHistoryInfo>& history, const QString& proposal,
                                      const QDateTime& start, const QDateTime& end)
{
    WriteLine(QStringLiteral("Getting history of model '%1' ...\n").arg(name));
    ModelManager* manager = GetModelManager();
    return manager && guardedFixture(__LINE__, [&] {
               ModelInfo model;
               // Throws when the model has no valid ids, which skips the history request. The
               // enclosing guard turns that into false, and history stays untouched.
               GetGroupModel(group, name, model);
               history = manager->GetModelHistory(GetAccessInfo(), model, proposal, start, end);
           });
}

bool UnitTestManager::DeleteModelProposal(const AccountGroupInfo& group, const QString& name,
                                          const QString& proposal)
{
    WriteLine(QStringLiteral("Deleting proposal '%1' from model '%2' ...").arg(proposal, name));
    ModelManager* manager = GetModelManager();
    return manager && guardedFixture(__LINE__, [&] {
               ModelInfo model;
               GetAccountModel(group, name, model);
               const auto found = model.GetProposals().constFind(proposal);
               // The throw ends in the guard around this lambda, so the caller sees false for an
               // unknown proposal, just as for a failed deletion.
               if (found == model.GetProposals().constEnd()) {
                   throw ServiceException(logsrc::UnitTestManager, __LINE__, SEC_INVALID_ARGUMENT,
                                          std::wstring(L"Proposal not found"));
               }
               // The proposal is rebuilt from the map entry, key and value, so the manager gets
               // the stored data and not just the name passed in.
               DeleteProposalContext context{GetAccessInfo(), model,
                                             ModelProposalInfo(found.key(), found.value())};
               manager->GetModelDeleteManager().DeleteModelProposal(&context);
           });
}

// The scenarios are listed into a local list that is dropped; the result tells whether the listing
// call went through, not what it found.
bool UnitTestManager::ListGroupScenarios(const QString& name, const QString& accountPath)
{
    WriteLine(QStringLiteral("Listing Scenario ..."));
    return guardedFixture(__LINE__, [&] {
        QList<GroupScenarioInfo> scenarios;
        GroupScenarioManager::ListGroupScenarios(scenarios, name, accountPath);
    });
}

// The display name appears in the log line only. The upload itself is described by the package
// file, the public flag and the account path.
bool UnitTestManager::AddGroupScenario(const QString& packageFile, const QString& displayName, bool isPublic,
                                       const QString& accountPath)
{
    WriteLine(QStringLiteral("Uploading Scenario \"%1\"...").arg(displayName));
    return guardedFixture(
        __LINE__, [&] { GroupScenarioManager::AddGroupScenario(packageFile, isPublic, accountPath); });
}

bool UnitTestManager::DeleteGroupScenario(const QString& name)
{
    WriteLine(QStringLiteral("Deleting Scenario \"%1\"...").arg(name));
    return guardedFixture(__LINE__, [&] { GroupScenarioManager::DeleteGroupScenario(name); });
}

bool UnitTestManager::SetScenarioAccessibility(const QString& name)
{
    WriteLine(QStringLiteral("Setting Scenario Accessibility \"%1\"...").arg(name));
    return guardedFixture(
        __LINE__, [&] { GroupScenarioManager::SetScenarioAccessibility(GetAccessInfo(), name, true); });
}

bool UnitTestManager::GetScenarioResource(const QString& resourceName, const QString& folder)
{
    WriteLine(QStringLiteral("Get Scenario Resource\"%1\"...").arg(resourceName));
    return guardedFixture(__LINE__, [&] {
        const AccessInfo access = GetAccessInfo();
        // Builds the resource's path below the current group. Account "A1", group 7 and resource
        // "map.json" give "A1/group/7/scenario/map.json".
        const QString path = access.GetAccountId() + QStringLiteral("/group/") +
                             QString::number(access.GetGroupId()) + QStringLiteral("/scenario/") +
                             resourceName;
        GroupScenarioManager::GetScenarioResource(path, folder);
    });
}

// Nothing to close counts as success: without a host or an active document the result is true. It
// is false only when the host does not close the document.
bool UnitTestManager::CloseModel()
{
    KvoApplication* app = KvoApplication::Instance();
    if (!app || !app->GetActiveDocument()) {
        return true;
    }
    if (!app->CloseActiveDocument()) {
        WriteLine(QStringLiteral("Unable to close the currently opened model."));
        return false;
    }
    return true;
}

void UnitTestManager::MakeDownloadContext(UtAsyncDownloadModel& thread, const ModelInfo& model,
                                          const QString& folder)
{
    // Cleared so that a reused operation does not start with the success of an earlier run.
    thread.m_success = false;
    thread.m_context = DownloadContext{GetAccessInfo(), model, folder, model.GetModelName(), false};
}

void UnitTestManager::MakeDeleteModelContext(UtAsyncDeleteModel& thread, const ModelInfo& model)
{
    thread.m_success = false;
    // Unlike DeleteModel, this does not check the ids or call the manager; it only prepares the
    // data that the operation will use.
    thread.m_context = DeleteModelContext{GetAccessInfo(), model, false};
}

// Sets up the login for one test role. Nothing is guarded here, so a bad role, a cancelled dialog
// or a missing configuration reaches the caller as a ServiceException. The stored address changes
// only after the input has passed its checks.
void UnitTestManager::SetUpTestUser(const QString& role)
{
    LoginManager* login = GetLoginManager();
    QString* stored = roleEmail(role);
    if (!login || !stored) {
        throw ServiceException(logsrc::UnitTestManager, __LINE__, SEC_INVALID_ARGUMENT,
                               QStringLiteral("Cannot set up an invalid user: %1").arg(role).toStdWString());
    }
    // Read in both modes: it prefills the address dialog when the host is interactive and is the
    // address itself otherwise.
    const QString configured = UnitTestConfig::RoleEmail(role);
    QString email;
    QString password;
    const KvoApplication* app = KvoApplication::Instance();
    if (app && app->IsInteractive()) {
        // Asks again until the address matches the pattern or the user cancels. Each round starts
        // from the configured address, not from the rejected text.
        for (;;) {
            bool ok = false;
            email = QInputDialog::getText(
                nullptr, QStringLiteral("Login ") + role,
                QStringLiteral("Enter the email address for the user to test with the role %1:").arg(role),
                QLineEdit::Normal, configured, &ok);
            if (!ok) {
                cancelled();
            }
            if (emailPattern().match(email).hasMatch()) {
                break;
            }
        }
        bool ok = false;
        password = QInputDialog::getText(nullptr, QStringLiteral("Login ") + role,
                                         QStringLiteral("Password of %1:").arg(email), QLineEdit::Password,
                                         QString(), &ok);
        if (!ok) {
            cancelled();
        }
    } else {
        // Without an interactive host no dialog may open, since nobody could answer it and the run
        // would hang. Address and password both come from the configuration.
        email = configured;
        password = UnitTestConfig::RolePassword(role);
        // An unset address fails the pattern, so one test covers both a missing and a malformed
        // one. The exception names the role but neither the address nor the password.
        if (!emailPattern().match(email).hasMatch() || password.isEmpty()) {
            throw ServiceException(
                logsrc::UnitTestManager, __LINE__, SEC_INVALID_ARGUMENT,
                QStringLiteral("No test account is configured for the role %1.").arg(role).toStdWString());
        }
    }
    *stored = email;
    // The role's slot already holds the new address at this point, and it stays there if this call
    // throws.
    login->SetUpUserConfiguration(role, email, password);
}

} // namespace kvo
