#include "service_plugin/Managers/UserModelManager.h"

#include "service_plugin/Common/JsonUtil.h"
#include "service_plugin/Exceptions/ServiceException.h"
#include "service_plugin/Operations/Http/UserModel/OpListUserModels.h"

namespace kvo {

namespace {

const wchar_t* const kUserModelManagerSource = L"Managers\\UserModelManager";

} // namespace

UserModelManager::UserModelManager() = default;

UserModelManager::~UserModelManager() = default;

void UserModelManager::ListUserModels(const AccessInfo& access, const QString& pathSuffix,
                                      const AccountUserInfo& user, const QList<int>& ids,
                                      QList<AccountGroupInfo>& groups, QList<ModelInfo>& models)
{
    try {
        OpListUserModels op;
        op.Initialize(access, user.GetUserId());
        if (!ids.isEmpty()) {
            QString body;
            JsonUtil::ToJson(ids, body);
            op.AddPostData(body);
        }
        if (!pathSuffix.isEmpty()) {
            op.AppendPathSuffix(pathSuffix);
        }
        if (!op.Execute()) {
            throw ServiceException(kUserModelManagerSource, __LINE__, SEC_LIST_ACCOUNT_MODELS,
                                   op.GetErrorMessage().toStdWString());
        }
        groups = op.GetGroups();
        models = op.GetModels();
    } catch (...) {
        ServiceException::Rethrow(kUserModelManagerSource, __LINE__);
    }
}

} // namespace kvo
