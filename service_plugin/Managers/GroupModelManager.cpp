/*
 * Each static call here wraps one HTTP operation object that lives only for that call: it is set
 * up with an access, executed and then read for its answer. Listing and the single lookup share
 * the list operation; the lookup narrows it to one model id. Any exception, including those thrown
 * in the bodies themselves, ends in a catch-all that hands it to ServiceException::Rethrow, so
 * callers see one kind of failure.
 */
#include "service_plugin/Managers/GroupModelManager.h"

#include "service_plugin/Common/UnitTestManager.h"
#include "service_plugin/Exceptions/ServiceException.h"
#include "service_plugin/Operations/Http/GroupModel/OpAddGroupModels.h"
#include "service_plugin/Operations/Http/GroupModel/OpDeleteGroupModels.h"
#include "service_plugin/Operations/Http/GroupModel/OpListGroupModels.h"
#include "service_plugin/Utils/LogSources.h"

namespace kvo {

GroupModelManager::GroupModelManager() = default;

GroupModelManager::~GroupModelManager() = default;

void GroupModelManager::ListGroupModels(const AccountGroupInfo& group, QList<ModelInfo>& models)
{
    try {
        OpListGroupModels op;
        op.Initialize(UnitTestManager::GetAccessInfo(), true, group.GetGroupId(), QString());
        op.ExecuteOrThrow(logsrc::GroupModelManager, SEC_LIST_GROUPS);
        // Assigned only after the request succeeded, so a failure leaves the caller's list as it
        // was.
        models = op.GetModels();
    } catch (...) {
        ServiceException::Rethrow(logsrc::GroupModelManager, __LINE__);
    }
}

ModelInfo GroupModelManager::GetGroupModel(const AccessInfo& access, const ModelInfo& model,
                                           bool diskSpaceCheckRequired)
{
    try {
        OpListGroupModels op;
        op.Initialize(access, true, model.GetGroupId());
        // Narrows the list request to one id: for model 7 of group 3 the operation is set up for
        // group 3 and the id list is {7}.
        op.SetRequestData(diskSpaceCheckRequired, QList<int>() << model.GetModelId(), QList<ModelInfo>(),
                          QString());
        op.ExecuteOrThrow(logsrc::GroupModelManager, SEC_LIST_GROUPS);
        // first() needs a non-empty list, so an empty answer has to become an exception before it
        // is read.
        if (op.GetModels().isEmpty()) {
            throw ServiceException(logsrc::GroupModelManager, __LINE__, SEC_GROUP_MODEL_MISSING,
                                   tr("The model does not exist on the service.").toStdWString());
        }
        return op.GetModels().first();
    } catch (...) {
        ServiceException::Rethrow(logsrc::GroupModelManager, __LINE__);
    }
}

ModelInfo GroupModelManager::AddGroupModel(const AccessInfo& access, const ModelInfo& model)
{
    try {
        OpAddGroupModels op;
        op.Initialize(access, model.GetGroupId(), QList<ModelInfo>() << model);
        if (!op.Execute()) {
            // The service's own code: the publish flow tells a full account and a taken name apart.
            throw ServiceException(logsrc::GroupModelManager, __LINE__, op.GetErrorCode(),
                                   op.GetErrorMessage().toStdWString());
        }
        // A request can succeed and still return no record; that counts as a failure too, reported
        // under a code of its own.
        if (op.GetModels().isEmpty()) {
            throw ServiceException(
                logsrc::GroupModelManager, __LINE__, SEC_ADD_GROUP_MODEL,
                tr("Failed to add group model: \"%1\"").arg(model.GetModelName()).toStdWString());
        }
        return op.GetModels().first();
    } catch (...) {
        ServiceException::Rethrow(logsrc::GroupModelManager, __LINE__);
    }
}

void GroupModelManager::DeleteGroupModels(const AccessInfo& access, const ModelInfo& model)
{
    try {
        OpDeleteGroupModels op;
        // The qualified name selects the base class's Initialize, whatever the derived operation
        // declares under that name.
        op.OpManageGroupModels::Initialize(access, true, model.GetGroupId());
        op.SetRequestData(false, QList<int>() << model.GetModelId(), QList<ModelInfo>(), QString());
        op.ExecuteOrThrow(logsrc::GroupModelManager, SEC_DELETE_GROUP_MODELS);
    } catch (...) {
        ServiceException::Rethrow(logsrc::GroupModelManager, __LINE__);
    }
}

} // namespace kvo
