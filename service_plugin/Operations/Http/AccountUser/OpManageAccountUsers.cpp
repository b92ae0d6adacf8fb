/*
 * Prepares requests on the account's users for listing, adding, updating and deleting. The users
 * overload sets the path and writes ids or objects as the body; InitializeNotEmpty puts a check in
 * front of it, which adding, updating and deleting use.
 */
#include "service_plugin/Operations/Http/AccountUser/OpManageAccountUsers.h"

#include "service_plugin/Common/JsonUtil.h"
#include "service_plugin/Common/ServiceConstants.h"
#include "service_plugin/Exceptions/ServiceException.h"
#include "service_plugin/Utils/LogSources.h"

namespace kvo {

OpManageAccountUsers::OpManageAccountUsers(const QString& name, const QString& version, HttpMethod method)
    : HttpOperation(name, version, method, kstr_MIME_JSON, false)
{
}

OpManageAccountUsers::~OpManageAccountUsers() = default;

void OpManageAccountUsers::Initialize(const AccessInfo& access, bool wait)
{
    HttpOperation::Initialize(access, wait);
    SetPath(QStringLiteral("/api/account/%1/user").arg(kstr_SCOPE_ME));
}

void OpManageAccountUsers::Initialize(const AccessInfo& access, const QList<AccountUserInfo>& users,
                                      bool idsOnly)
{
    // Not through the virtual slot: the user listing gets the family path here too.
    OpManageAccountUsers::Initialize(access, true);
    // Leaves the body out altogether instead of sending an empty array; for the listing this means
    // the users are not narrowed by id.
    if (users.isEmpty()) {
        return;
    }
    QString body;
    if (idsOnly) {
        QList<int> ids;
        for (const AccountUserInfo& user : users) {
            // Order and duplicates are kept: users with the ids 5, 2, 5 give the array 5, 2, 5.
            ids.append(user.GetUserId());
        }
        JsonUtil::ToJson(ids, body);
    } else {
        JsonUtil::ToJson(users, body);
    }
    AddPostData(body);
}

void OpManageAccountUsers::InitializeNotEmpty(const AccessInfo& access, const QList<AccountUserInfo>& users,
                                              bool idsOnly)
{
    if (users.isEmpty()) {
        throw ServiceException(logsrc::OpManageAccountUsers, __LINE__, SEC_MISSING_INPUT,
                               tr("No account users are specified.").toStdWString());
    }
    // The users overload is not virtual, so the same path and body rules apply in each subclass.
    Initialize(access, users, idsOnly);
}

} // namespace kvo
