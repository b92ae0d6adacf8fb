/*
 * Lists and changes an account's groups through one request object per call, and keeps a set of
 * item models by key. The three change calls work alike: an empty list returns early, then the
 * request is set up and run through one helper that raises the given code. The models are filled
 * from the user's own groups, which come from another manager, not from the account listing here.
 */
#include "service_plugin/Managers/GroupManager.h"

#include "service_plugin/Common/ServiceConstants.h"
#include "service_plugin/Common/ServiceHooks.h"
#include "service_plugin/Exceptions/ServiceException.h"
#include "service_plugin/Managers/GroupModel.h"
#include "service_plugin/Managers/ManagerHooks.h"
#include "service_plugin/Managers/UserGroupManager.h"
#include "service_plugin/Operations/Http/AccountGroup/OpAddAccountGroups.h"
#include "service_plugin/Operations/Http/AccountGroup/OpDeleteAccountGroups.h"
#include "service_plugin/Operations/Http/AccountGroup/OpListAccountGroups.h"
#include "service_plugin/Operations/Http/AccountGroup/OpUpdateAccountGroups.h"
#include "service_plugin/Utils/LogSources.h"

namespace kvo {

namespace {

// Runs one change of the account's groups; a failure raises code with the service's message,
// logged at the caller's line.
void change(OpManageAccountGroups& op, ServiceErrorCode code, int line = __builtin_LINE())
{
    // The line comes from the default argument of this helper, which is evaluated where the helper
    // is called. Passing it on makes the log name the add, update or delete call; __LINE__ here
    // would name this line for all three.
    op.ExecuteOrThrow(logsrc::GroupManager, code, line);
}

} // namespace

GroupManager::GroupManager() = default;

GroupManager::~GroupManager() = default;

void GroupManager::ListAccountGroups(const AccessInfo& access, QList<AccountGroupInfo>& groups)
{
    try {
        OpListAccountGroups op;
        op.Initialize(access, true);
        if (!op.Execute()) {
            // The network error is looked at first so that a caller can tell a missing login from
            // other listing failures; the message is the request's own in both cases.
            const ServiceErrorCode code = op.GetError() == QNetworkReply::AuthenticationRequiredError
                                              ? SEC_NO_PERMISSION
                                              : SEC_LIST_GROUPS;
            throw ServiceException(logsrc::GroupManager, __LINE__, code, op.GetErrorMessage().toStdWString());
        }
        // Runs only after a successful request, so a failure leaves the caller's list unchanged.
        FilterPendingGroups(op.GetAccountGroups(), groups);
    } catch (...) {
        ServiceException::Rethrow(logsrc::GroupManager, __LINE__);
    }
}

void GroupManager::AddAccountGroups(const AccessInfo& access, const QList<AccountGroupInfo>& groups)
{
    if (groups.isEmpty()) {
        return;
    }
    try {
        OpAddAccountGroups op;
        op.Initialize(access, groups);
        change(op, SEC_ADD_GROUPS);
    } catch (...) {
        ServiceException::Rethrow(logsrc::GroupManager, __LINE__);
    }
}

void GroupManager::UpdateAccountGroups(const AccessInfo& access, const QList<AccountGroupInfo>& groups)
{
    if (groups.isEmpty()) {
        return;
    }
    try {
        OpUpdateAccountGroups op;
        op.Initialize(access, groups);
        change(op, SEC_UPDATE_GROUPS);
    } catch (...) {
        ServiceException::Rethrow(logsrc::GroupManager, __LINE__);
    }
}

void GroupManager::DeleteAccountGroups(const AccessInfo& access, const QList<AccountGroupInfo>& groups)
{
    if (groups.isEmpty()) {
        return;
    }
    try {
        // Only the ids go into the request, so the other fields of the given records have no
        // effect on what is deleted.
        QList<int> ids;
        for (const AccountGroupInfo& group : groups) {
            ids.append(group.GetGroupId());
        }
        OpDeleteAccountGroups op;
        op.Initialize(access, ids);
        change(op, SEC_DELETE_GROUPS);
    } catch (...) {
        ServiceException::Rethrow(logsrc::GroupManager, __LINE__);
    }
}

void GroupManager::FilterPendingGroups(const QList<AccountGroupInfo>& in, QList<AccountGroupInfo>& out)
{
    // Collected in a separate list, because writing to out during the loop would change the list
    // being walked when both are the same object. Of three groups where the second is pending, the
    // first and third remain, in that order.
    QList<AccountGroupInfo> kept;
    for (const AccountGroupInfo& group : in) {
        if (group.GetGroupStatus() != kstr_STATUS_PENDING) {
            kept.append(group);
        }
    }
    // in and out may be one list.
    out = kept;
}

GroupModel* GroupManager::GetGroupModel(const QString& key, const QString& role, bool includePending)
{
    try {
        QList<AccountGroupInfo> groups;
        // Listing comes before the map is touched, so a failure neither adds an entry for a new
        // key nor changes an existing model.
        UserGroupManager::ListUserGroups(ServiceHooks::GetCurrentAccess(), 0, role, groups, includePending);
        // A new key gets a null entry from operator[]. The reference matters: assigning to it
        // below stores the new model in the map, where a plain pointer copy would leave the entry
        // null and make a new model on each call.
        GroupModel*& model = m_groupModels[key];
        if (!model) {
            // The manager is the parent, so Qt deletes the model together with it; the map holds
            // plain pointers and must not delete them as well.
            model = new GroupModel(this);
        }
        // The existing object is refilled, not replaced, so views already attached to it stay
        // attached and see the new rows.
        model->SetGroups(groups);
        return model;
    } catch (...) {
        ServiceException::Rethrow(logsrc::GroupManager, __LINE__);
    }
}

void GroupManager::OnManageGroups()
{
    ManagerHooks::RunAdministrationDialog(ManagerHooks::Dialog::ManageGroups);
}

void GroupManager::OnGroupDetail()
{
    ManagerHooks::RunAdministrationDialog(ManagerHooks::Dialog::GroupDetail);
}

} // namespace kvo
