/*
 * Prepares requests on the account's groups for the listing, adding, updating and deleting
 * operations, which differ in name and HTTP method. The overload with the wait flag sets the path;
 * the two list overloads go through it and then add their JSON body. Only the overload for group
 * objects refuses an empty list.
 */
#include "service_plugin/Operations/Http/AccountGroup/OpManageAccountGroups.h"

#include "service_plugin/Common/JsonUtil.h"
#include "service_plugin/Common/ServiceConstants.h"
#include "service_plugin/Exceptions/ServiceException.h"
#include "service_plugin/Utils/LogSources.h"

namespace kvo {

OpManageAccountGroups::OpManageAccountGroups(const QString& name, const QString& version, HttpMethod method)
    : HttpOperation(name, version, method, kstr_MIME_JSON, false)
{
}

OpManageAccountGroups::~OpManageAccountGroups() = default;

void OpManageAccountGroups::Initialize(const AccessInfo& access, bool wait)
{
    HttpOperation::Initialize(access, wait);
    SetPath(QStringLiteral("/api/account/%1/group").arg(kstr_SCOPE_ME));
}

void OpManageAccountGroups::Initialize(const AccessInfo& access, const QList<AccountGroupInfo>& groups)
{
    if (groups.isEmpty()) {
        throw ServiceException(logsrc::OpManageAccountGroups, __LINE__, SEC_MISSING_INPUT,
                               tr("No account groups are specified.").toStdWString());
    }
    // A virtual call: a subclass that overrides this overload changes the path for both list
    // overloads too.
    Initialize(access, true);
    QString body;
    AccountGroupInfo::ToJson(groups, body);
    AddPostData(body);
}

void OpManageAccountGroups::Initialize(const AccessInfo& access, const QList<int>& groupIds)
{
    Initialize(access, true);
    if (!groupIds.isEmpty()) {
        QString body;
        JsonUtil::ToJson(groupIds, body);
        AddPostData(body);
    }
}

} // namespace kvo
