/*
 * Deletes an online model or one of its proposals and then tells the group. The model flow runs in
 * a fixed order: check the input, refresh the record, check the role, take the write lock, delete
 * the textures, delete the model, release the lock, notify. Each step relies on the one before it,
 * and an exception ends the flow there. The proposal flow is a single service operation followed
 * by the message. Both reach their helpers through the optional owner and turn whatever is thrown
 * into a rethrow under this class's log source.
 */
#include "service_plugin/Managers/Model/ModelDeleteManager.h"

#include "service_plugin/Exceptions/ServiceException.h"
#include "service_plugin/Managers/FernwaveManager.h"
#include "service_plugin/Managers/GroupModelManager.h"
#include "service_plugin/Managers/Model/DeleteModelContext.h"
#include "service_plugin/Managers/Model/DeleteProposalContext.h"
#include "service_plugin/Managers/Model/ModelLockGuard.h"
#include "service_plugin/Managers/Model/ModelLockManager.h"
#include "service_plugin/Managers/Model/ModelManager.h"
#include "service_plugin/Managers/Model/ModelRasterManager.h"
#include "service_plugin/Managers/SecurityManager.h"
#include "service_plugin/Managers/UserManager.h"
#include "service_plugin/Operations/Http/ModelProposal/OpDeleteModelProposals.h"
#include "service_plugin/Utils/LogSources.h"
#include "service_plugin/Utils/ProgressHandler.h"

#include "YMR_Core/Progress.h"
#include "YMR_Framework/WaitCursor.h"

namespace kvo {

namespace {

// Full scale of the deletion's progress; the fixed points below are parts of it, so 10000000 is 1
// percent, 750000000 is 75 and 990000000 is 99.
const long long kDeleteSteps = 1000000000;

} // namespace

// The pointer is borrowed: nothing here deletes it, so a given owner must outlive this object.
ModelDeleteManager::ModelDeleteManager(ModelManager* models) : m_models(models) {}

ModelDeleteManager::~ModelDeleteManager() = default;

// Stand-alone managers keep no state, so one of each serves every stand-alone delete manager.
ModelLockManager& ModelDeleteManager::lockManager()
{
    // Constructed on the first call, even when an owner exists and its manager is the one
    // returned.
    static ModelLockManager standalone;
    return m_models ? m_models->GetModelLockManager() : standalone;
}

ModelRasterManager& ModelDeleteManager::rasterManager()
{
    static ModelRasterManager standalone;
    return m_models ? m_models->GetModelRasterManager() : standalone;
}

// Posting never throws: a failed notification is logged by the poster.
void ModelDeleteManager::notify(const AccessInfo& access, const QString& message, int groupId)
{
    const NotificationInfo notification(message, groupId);
    if (m_models) {
        m_models->SendNotification(access, notification);
    } else {
        // The temporary poster lives until the end of this statement, so the post has to be
        // finished with it by then.
        FernwaveManager(nullptr).SendNotification(access, notification);
    }
}

void ModelDeleteManager::DeleteModel(DeleteModelContext* context)
{
    try {
        Progress progress(tr("Checking model...").toStdWString(), kDeleteSteps, 0, true);
        if (!context) {
            ServiceException::Throw(logsrc::ModelDeleteManager, SEC_MISSING_INPUT,
                                    tr("The context is invalid."));
        }
        if (!context->accessInfo.IsValid()) {
            ServiceException::Throw(logsrc::ModelDeleteManager, SEC_INVALID_ARGUMENT,
                                    tr("The service URL is invalid."));
        }
        if (context->modelInfo.GetModelName().isEmpty()) {
            ServiceException::Throw(logsrc::ModelDeleteManager, SEC_MISSING_INPUT,
                                    tr("The name of the model is not specified."));
        }
        const AccessInfo& access = context->accessInfo;
        if (context->modelInfo.GetModelId() >= 1) {
            context->modelInfo = GroupModelManager::GetGroupModel(access, context->modelInfo, false);
            // Bound after the refresh, so the steps below and the final message work with the
            // service's record and not with what the caller filled in.
            const ModelInfo& model = context->modelInfo;
            const AccountUserInfo user = UserManager::GetCurrentAccountUser(access, true);
            const GroupUserInfo member =
                SecurityManager::GetGroupUserInfo(access, QStringLiteral("Publisher"), user, model);
            // The returned answer is not looked at: with true as the last argument a refusal must
            // come as an exception, which ends the flow before the lock is taken.
            SecurityManager::HasPermission(member.GetEffectiveGroupUserRole(), QStringLiteral("Publisher"),
                                           true);

            // The write lock is kept until the model is gone, so that no one can start a flow on a
            // model whose textures are half deleted.
            ModelLockGuard lock(access, model.GetModelId(), kstr_LOCK_TYPE_WRITE, &lockManager());
            progress.updateDescription(tr("Deleting raster files...").toStdWString());
            progress.updateValue(10000000);
            // Maps the texture deletion onto the stretch from 1 to 75 percent of the shared bar.
            ProgressHandler handler(&progress, 10000000, 750000000);
            ModelRasterManager::LockTask task = lock.GetLockingTask();
            rasterManager().DeleteAllRasterData(access, model, task, handler);
            progress.updateDescription(tr("Deleting model...").toStdWString());
            progress.updateValue(750000000);
            GroupModelManager::DeleteGroupModels(access, model);
            // Must follow the model's deletion; when that throws, this call is skipped and the
            // guard's destructor is left to end the lock.
            lock.ReleaseAfterModelDeleted();
            progress.updateValue(990000000);
        }
        // The guard's scope has ended here, so the lock is not held while the message is posted.
        if (context->sendNotification) {
            notify(access, tr("Model \"%1\" has been deleted.").arg(context->modelInfo.GetModelName()),
                   context->modelInfo.GetGroupId());
        }
        progress.updateValue(kDeleteSteps);
    } catch (...) {
        ServiceException::Rethrow(logsrc::ModelDeleteManager, __LINE__);
    }
}

void ModelDeleteManager::DeleteModelProposal(DeleteProposalContext* context)
{
    try {
        if (!context) {
            ServiceException::Throw(logsrc::ModelDeleteManager, SEC_MISSING_INPUT,
                                    tr("The context is invalid."));
        }
        if (!context->accessInfo.IsValid()) {
            return;
        }
        OpDeleteModelProposals op;
        op.Initialize(context->accessInfo, context->modelInfo, {context->proposal});
        // Throws when the deletion fails, so the group never hears of a proposal that is still
        // there.
        op.ExecuteOrThrow(logsrc::ModelDeleteManager, SEC_DELETE_PROPOSAL);
        if (context->modelInfo.GetGroupId() >= 1) {
            WaitCursor wait;
            // Both names go into one arg call, which fills the places in a single pass: a proposal
            // named "a%2" keeps its text, where chained calls would put the model's name into it.
            notify(context->accessInfo,
                   tr("Proposal %1 has been deleted from model %2")
                       .arg(context->proposal.GetProposalName(), context->modelInfo.GetModelName()),
                   context->modelInfo.GetGroupId());
        }
    } catch (...) {
        ServiceException::Rethrow(logsrc::ModelDeleteManager, __LINE__);
    }
}

} // namespace kvo
