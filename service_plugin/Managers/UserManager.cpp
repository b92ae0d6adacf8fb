/*
 * Wraps the account-user requests of the service: each method builds an operation, runs it and
 * turns a failure into a ServiceException with the code for that task. Adding and updating share
 * one template, which also sends the administrator invitation once the users are stored. Reading
 * the current user can instead swallow failures and return an empty record.
 */
#include "service_plugin/Managers/UserManager.h"

#include "service_plugin/Common/HelixidInfo.h"
#include "service_plugin/Common/LoginSession.h"
#include "service_plugin/Exceptions/ServiceException.h"
#include "service_plugin/Managers/EmailManager.h"
#include "service_plugin/Managers/ManagerHooks.h"
#include "service_plugin/Operations/Http/AccountUser/OpAddAccountUsers.h"
#include "service_plugin/Operations/Http/AccountUser/OpDeleteAccountUsers.h"
#include "service_plugin/Operations/Http/AccountUser/OpListAccountUsers.h"
#include "service_plugin/Operations/Http/AccountUser/OpUpdateAccountUsers.h"
#include "service_plugin/Utils/LogSources.h"

#include <memory>

namespace kvo {

namespace {

// Adds or updates; then one administrator invitation to the users stored with AdminFlag set.
template <typename Operation>
void store(const AccessInfo& access, const QList<AccountUserInfo>& users, ServiceErrorCode code)
{
    if (users.isEmpty()) {
        return;
    }
    try {
        Operation op;
        op.Initialize(access, users);
        op.ExecuteOrThrow(logsrc::UserManager, code);
        // Collected from the list the caller passed in, not from the service's reply.
        QStringList admins;
        for (const AccountUserInfo& user : users) {
            if (user.GetAdminFlag() != 0) {
                admins.append(user.GetUserEmail());
            }
        }
        // Runs only after the users were stored. An exception here leaves them stored, so a caller
        // must not take it as proof that nothing changed.
        EmailManager::SendInvitationEmail(access, admins, QString());
    } catch (...) {
        ServiceException::Rethrow(logsrc::UserManager, __LINE__);
    }
}

} // namespace

UserManager::UserManager() = default;

UserManager::~UserManager() = default;

AccountUserInfo UserManager::GetCurrentAccountUser(const AccessInfo& access, bool raise)
{
    AccountUserInfo user;
    // Holds a failure until after the try block, where raise decides whether it is thrown or
    // dropped.
    std::shared_ptr<ServiceException> kept;
    try {
        OpListAccountUsers op;
        op.Initialize(access, true);
        if (op.Execute()) {
            if (!op.GetAccountUsers().isEmpty()) {
                user = op.GetAccountUsers().first();
            }
            if (user.GetUserId() < 1 && raise) {
                // There may be no session; the message then carries an empty name.
                const LoginSession* session = LoginSession::Current();
                const HelixidInfo identity = session ? session->GetHelixidInfo() : HelixidInfo();
                throw ServiceException(
                    logsrc::UserManager, __LINE__, SEC_USER_MISSING,
                    tr("The user, \"%1\", does not exist.").arg(identity.GetLoginUserName()).toStdWString());
            }
        } else if (raise) {
            throw ServiceException(logsrc::UserManager, __LINE__, SEC_CURRENT_USER,
                                   op.GetErrorMessage().toStdWString());
        }
    } catch (...) {
        // Also receives the two exceptions thrown above, so every failure takes the same path out.
        kept = ServiceException::Capture(logsrc::UserManager, __LINE__);
    }
    if (kept && raise) {
        throw ServiceException(*kept);
    }
    return user;
}

void UserManager::ListAccountUsers(const AccessInfo& access, QList<AccountUserInfo>& users,
                                   bool includeAdmins)
{
    try {
        OpListAccountUsers op;
        // users is input here: its UserIds limit the request. It is output further down.
        op.Initialize(access, users, true);
        if (!op.Execute()) {
            // Qt reports this error for HTTP status 401, so a refused sign-in is told apart from
            // other failures.
            const ServiceErrorCode code = op.GetError() == QNetworkReply::AuthenticationRequiredError
                                              ? SEC_NO_PERMISSION
                                              : SEC_LIST_USERS;
            throw ServiceException(logsrc::UserManager, __LINE__, code, op.GetErrorMessage().toStdWString());
        }
        if (includeAdmins) {
            users = op.GetAccountUsers();
            return;
        }
        // Appends without clearing, so entries passed in stay in front of the reply's; start with
        // an empty list to get the reply alone.
        for (const AccountUserInfo& user : op.GetAccountUsers()) {
            if (user.GetAdminFlag() == 0) {
                users.append(user);
            }
        }
    } catch (...) {
        ServiceException::Rethrow(logsrc::UserManager, __LINE__);
    }
}

void UserManager::AddAccountUsers(const AccessInfo& access, const QList<AccountUserInfo>& users)
{
    store<OpAddAccountUsers>(access, users, SEC_ADD_USERS);
}

void UserManager::UpdateAccountUsers(const AccessInfo& access, const QList<AccountUserInfo>& users)
{
    store<OpUpdateAccountUsers>(access, users, SEC_UPDATE_USERS);
}

// Unlike adding and updating, this sends no e-mail.
void UserManager::DeleteAccountUsers(const AccessInfo& access, const QList<AccountUserInfo>& users)
{
    if (users.isEmpty()) {
        return;
    }
    try {
        OpDeleteAccountUsers op;
        op.Initialize(access, users);
        op.ExecuteOrThrow(logsrc::UserManager, SEC_DELETE_USERS);
    } catch (...) {
        ServiceException::Rethrow(logsrc::UserManager, __LINE__);
    }
}

void UserManager::OnManageUsers()
{
    // The whole dialog flow runs behind the hook; this slot only names the dialog.
    ManagerHooks::RunAdministrationDialog(ManagerHooks::Dialog::ManageUsers);
}

} // namespace kvo
