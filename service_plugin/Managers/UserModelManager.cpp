/*
 * Fetches a user's groups and models together with one blocking request, optionally narrowed by a
 * list of ids and a path suffix.
 */
#include "service_plugin/Managers/UserModelManager.h"

#include "service_plugin/Common/JsonUtil.h"
#include "service_plugin/Exceptions/ServiceException.h"
#include "service_plugin/Operations/Http/UserModel/OpListUserModels.h"
#include "service_plugin/Utils/LogSources.h"

namespace kvo {

UserModelManager::UserModelManager() = default;

UserModelManager::~UserModelManager() = default;

void UserModelManager::ListUserModels(const AccessInfo& access, const QString& pathSuffix,
                                      const AccountUserInfo& user, const QList<int>& ids,
                                      QList<AccountGroupInfo>& groups, QList<ModelInfo>& models)
{
    try {
        OpListUserModels op;
        op.Initialize(access, user.GetUserId());
        // Without ids no body is attached at all, which differs from sending an empty array.
        if (!ids.isEmpty()) {
            QString body;
            JsonUtil::ToJson(ids, body);
            op.AddPostData(body);
        }
        if (!pathSuffix.isEmpty()) {
            op.AppendPathSuffix(pathSuffix);
        }
        op.ExecuteOrThrow(logsrc::UserModelManager, SEC_LIST_ACCOUNT_MODELS);
        // Both lists are assigned only after the request succeeded, so the caller never gets new
        // groups beside old models because of a failed request.
        groups = op.GetGroups();
        models = op.GetModels();
    } catch (...) {
        ServiceException::Rethrow(logsrc::UserModelManager, __LINE__);
    }
}

} // namespace kvo
