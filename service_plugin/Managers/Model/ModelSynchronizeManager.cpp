#include "service_plugin/Managers/Model/ModelSynchronizeManager.h"

#include "service_plugin/Common/AccessInfo.h"
#include "service_plugin/Common/AccountUserInfo.h"
#include "service_plugin/Common/GroupUserInfo.h"
#include "service_plugin/Common/LoginSession.h"
#include "service_plugin/Common/ModelInfo.h"
#include "service_plugin/Common/NotificationInfo.h"
#include "service_plugin/Common/ServiceConstants.h"
#include "service_plugin/Common/ServiceUtil.h"
#include "service_plugin/Common/TextureFolder.h"
#include "service_plugin/Exceptions/ServiceException.h"
#include "service_plugin/Managers/FernwaveManager.h"
#include "service_plugin/Managers/GroupModelManager.h"
#include "service_plugin/Managers/Model/ModelGitManager.h"
#include "service_plugin/Managers/Model/ModelLockGuard.h"
#include "service_plugin/Managers/Model/ModelLockManager.h"
#include "service_plugin/Managers/Model/ModelManager.h"
#include "service_plugin/Managers/Model/ModelRasterManager.h"
#include "service_plugin/Managers/Model/ModelRasterView.h"
#include "service_plugin/Managers/Model/SynchronizeContext.h"
#include "service_plugin/Managers/SecurityManager.h"
#include "service_plugin/Managers/UserManager.h"
#include "service_plugin/Utils/LogSources.h"
#include "service_plugin/Utils/ProgressHandler.h"
#include "service_plugin/Utils/WorkerRunner.h"

#include "YMR_Core/Log.h"
#include "YMR_Core/Progress.h"
#include "YMR_Core/StringUtils.h"
#include "YMR_Data/Database.h"
#include "YMR_Framework/KvoDocument.h"
#include "YMR_Git/DbVersions.h"

#include <QDir>
#include <QFile>

#include <algorithm>
#include <functional>
#include <memory>
#include <optional>
#include <system_error>
#include <thread>

namespace kvo {

namespace {

// The flow's progress scale and its fixed points.
const qint64 kSyncTotal = 1000000000;
const qint64 kCheckRaster = 100000000;
const qint64 kHandleRaster = 150000000;
const qint64 kTransferSpan = 750000000;
const qint64 kPush = 900000000;
const qint64 kSyncPushed = 990000000;

// Weights of one folder of each kind in the transfers' share of the progress.
const qint64 kDownloadWeight = 5;
const qint64 kUploadWeight = 5;
const qint64 kRemoteDeleteWeight = 1;

void debugSync(const QString& text)
{
    if (log::isEnabled(log::Debug)) {
        KVO_LOG_DEBUG(logsrc::ModelSynchronizeManager, text.toStdWString());
    }
}

bool accountFull(const ModelInfo& model)
{
    return model.GetAccountDiskUsage() >= model.GetAccountDiskLimit();
}

[[noreturn]] void failAccountFull(int line)
{
    ServiceException::Throw(
        logsrc::ModelSynchronizeManager, SEC_ACCOUNT_FULL_SYNC,
        QObject::tr("You cannot sync to this account because it is full. Delete some online content to "
                    "create space."),
        line);
}

ModelManager& modelManager(ModelManager* models)
{
    if (!models) {
        ServiceException::Throw(logsrc::ModelSynchronizeManager, SEC_MISSING_INPUT,
                                ModelSynchronizeManager::tr("The service is not loaded."));
    }
    return *models;
}

// Removes the files the comparison found gone from the model, then the folders left empty.
// Failures to remove are ignored: the next synchronisation finds what is left.
void cleanUpLocal(ModelRasterManager& raster, const ModelRasterView& view)
{
    for (auto it = view.LocalDeletes.begin(); it != view.LocalDeletes.end(); ++it) {
        for (const QFileInfo& file : it.value()) {
            // Looked at again: the transfers ran since the listing.
            TextureFolder::Require(file.absoluteFilePath(), true, logsrc::ModelSynchronizeManager.wide,
                                   __LINE__);
            if (file.exists()) {
                QFile::remove(file.absoluteFilePath());
            }
        }
    }
    for (const QString& folder : view.LocalDeletes.keys()) {
        const QString path = view.RasterFolder + folder;
        if (raster.GetLocalRasterFileList(path).isEmpty()) {
            QDir().rmdir(path);
        }
    }
}

// One synchronisation's state, handed from step to step.
struct SynchronizeRun
{
    explicit SynchronizeRun(SynchronizeContext* c) : context(c) {}

    SynchronizeContext* context;
    std::shared_ptr<Database> database;
    DbVersions* repository = nullptr;
    AccessInfo access;
    ModelInfo model;
    // The proposals the fetch moved.
    std::shared_ptr<std::vector<std::wstring>> updated = std::make_shared<std::vector<std::wstring>>();
    bool mayPublish = false;
    // Proposals the user asked to send, holds local updates of and may not send.
    QStringList refused;
    // The flow's git answers are kept while it runs; ends before the database it belongs to.
    std::optional<GitRepo::FlowScope> scope;
};

// The push of the chosen proposals on a thread of its own while the texture folders download:
// the push waits mostly for the service's git, the downloads for the object store, and neither
// needs what the other does. Only for folders that receive: textures a push depends on (uploads)
// and records it outdates (remote deletes) go before it, as without the overlap.
class PushBesideTransfers
{
public:
    PushBesideTransfers() = default;
    PushBesideTransfers(const PushBesideTransfers&) = delete;
    PushBesideTransfers& operator=(const PushBesideTransfers&) = delete;
    ~PushBesideTransfers() { Wait(); }

    // False when no thread could be started: the caller pushes on its own thread afterwards.
    bool Start(std::function<void()> push)
    {
        try {
            m_thread = std::thread([this, push = std::move(push)] {
                try {
                    push();
                } catch (...) {
                    m_failure = ServiceException::Capture(logsrc::ModelSynchronizeManager, __LINE__);
                }
            });
        } catch (const std::system_error&) {
            return false;
        }
        return true;
    }
    bool Started() const { return m_thread.joinable() || m_waited; }
    // Waits for the push; its failure, or null when it succeeded.
    std::shared_ptr<ServiceException> Wait()
    {
        if (m_thread.joinable()) {
            m_thread.join();
            m_waited = true;
        }
        return m_failure;
    }

private:
    std::thread m_thread;
    bool m_waited = false;
    std::shared_ptr<ServiceException> m_failure;
};

// The open document's database (else the context's), its repository and the account that serves
// the repository's origin; pending undo steps are committed first. Returns the model manager.
ModelManager& openModel(ModelManager* owner, SynchronizeRun& run)
{
    SynchronizeContext* context = run.context;
    if (context->document && context->document->GetCityModel()) {
        run.database = context->document->GetCityModel()->GetDatabase();
    }
    if (!run.database) {
        run.database = context->database;
    }
    if (!run.database) {
        ServiceException::Throw(
            logsrc::ModelSynchronizeManager, SEC_OPEN_MODEL,
            ModelSynchronizeManager::tr("Unable to open model \"%1\".").arg(context->modelName));
    }
    run.repository = run.database->FeatureRepo();
    if (run.repository) {
        run.scope.emplace(run.repository);
    }
    const QString knownError = run.repository ? run.repository->LastError() : QString();
    if (!run.repository || !modelManager(owner).GetModelService(run.repository, run.access)) {
        // A repository that cannot be used (its database out of step with it) says why.
        const QString reason = run.repository && run.repository->LastError() != knownError
                                   ? run.repository->LastError()
                                   : QString();
        ServiceException::Throw(
            logsrc::ModelSynchronizeManager, SEC_ACCOUNT_MODEL,
            reason.isEmpty() ? ModelSynchronizeManager::tr("Unable to get model information for \"%1\".")
                                   .arg(context->modelName)
                             : ModelSynchronizeManager::tr("Unable to get model information for \"%1\": %2")
                                   .arg(context->modelName, reason));
    }
    // The fetch needs nothing that committing the undo steps or asking for the model's record
    // makes: its transfer runs meanwhile, and the fetch step finishes it. It authenticates as the
    // signed-in user, as the fetch operation would.
    if (LoginSession* session = LoginSession::Current()) {
        session->SetGitUsernamePasswordEnvVars();
    }
    run.repository->BeginFetch(nullptr);
    run.repository->FlushUndoStack();
    return *owner;
}

// Fetches and merges every proposal.
void fetchUpdates(ModelGitManager& git, SynchronizeRun& run, ProgressHandler& main,
                  ServiceOperationResult& result)
{
    SynchronizeContext* context = run.context;
    main.UpdateDescription(ModelSynchronizeManager::tr("Getting model updates..."));
    if (!git.FetchModel(context->document, context->database, context->diff, run.updated,
                        context->messageHandler)) {
        result.code = SEC_FETCH_UPDATES;
        // git's reason (a refused tree, a merge that failed) tells the user what happened.
        const QString reason = run.repository->LastError();
        ServiceException::Throw(
            logsrc::ModelSynchronizeManager, SEC_FETCH_UPDATES,
            reason.isEmpty() ? ModelSynchronizeManager::tr("Unable to get model updates from the service.")
                             : ModelSynchronizeManager::tr("Unable to get model updates from the service: %1")
                                   .arg(reason));
    }
}

// Whether the user may publish (Author or above). Asked while the fetch begun with the model runs:
// the answer needs nothing the fetch brings.
void decidePublishing(SynchronizeRun& run)
{
    const AccountUserInfo user = UserManager::GetCurrentAccountUser(run.access, true);
    const GroupUserInfo member =
        SecurityManager::GetGroupUserInfo(run.access, kstr_ROLE_AUTHOR, user, run.model);
    run.mayPublish =
        SecurityManager::HasPermission(member.GetEffectiveGroupUserRole(), kstr_ROLE_AUTHOR, false);
}

// For a user who may not publish, nothing is to be published: the proposals asked to go up with
// local updates (after the fetch and merge) are kept to be refused at the end.
void holdBackLocalUpdates(SynchronizeRun& run)
{
    if (!run.mayPublish) {
        // Local updates that were asked to go up must not vanish as a success: the user is told.
        std::vector<std::wstring> pending;
        run.repository->ListLocalBranchesWithPendingChanges(pending);
        for (const std::wstring& branch : pending) {
            if (run.context->publishProposals.contains(toQ(branch), Qt::CaseSensitive)) {
                run.refused << toQ(branch);
            }
        }
        run.context->publishProposals.clear();
    }
}

// After everything was received: a user who may not publish and has local updates to send.
void refuseLocalUpdates(const SynchronizeRun& run)
{
    if (!run.refused.isEmpty()) {
        ServiceException::Throw(logsrc::ModelSynchronizeManager, SEC_NO_PERMISSION,
                                ModelSynchronizeManager::tr("Your role in the model's group does not allow "
                                                            "sending updates; the local changes of %1 stay "
                                                            "local.")
                                    .arg(run.refused.join(QStringLiteral(", "))));
    }
}

// Proposals the fetch moved that the user keeps local get an empty commit, so their local state is
// newer than what came in. The branch that was current is current again afterwards: the open model
// must not change proposal under the user.
void markKeptProposals(SynchronizeRun& run)
{
    std::vector<std::wstring> branches;
    std::wstring current;
    run.repository->ListBranches(branches, current);
    bool switched = false;
    const QStringList localChanges = run.context->proposals;
    for (const QString& name : localChanges) {
        const std::wstring branch = name.toStdWString();
        if (std::find(run.updated->begin(), run.updated->end(), branch) != run.updated->end() &&
            !run.context->publishProposals.contains(name, Qt::CaseSensitive)) {
            // An empty commit after a failed switch would mark the wrong proposal.
            if (run.repository->SwitchBranch(branch.c_str(), nullptr)) {
                switched = true;
                run.repository->EmptyCommit(nullptr, nullptr);
            }
        }
    }
    if (switched && !current.empty() && !run.repository->SwitchBranch(current.c_str(), nullptr)) {
        ServiceException::Throw(
            logsrc::ModelSynchronizeManager, SEC_FETCH_UPDATES,
            ModelSynchronizeManager::tr("Unable to return the model to proposal \"%1\".").arg(toQ(current)));
    }
}

// Brings the terrain-texture folders into step with the object store: compared under a read lock;
// transfers, remote deletes and local clean-up under a second lock (write for a publisher) only
// when something differs. Only an upload adds to the account, so only a publisher with uploads is
// refused for a full account.
// pushMeanwhile, when given, is called once the comparison found only folders to receive or to
// clean up locally: it may start the push, which then runs beside the transfers.
void synchronizeRaster(ModelRasterManager& raster, SynchronizeRun& run, Progress& progress,
                       ProgressHandler& main, const std::function<void()>& pushMeanwhile = nullptr)
{
    const AccessInfo& access = run.access;
    const ModelInfo& model = run.model;
    ModelRasterView view;
    view.Access = access;
    view.Model = model;
    view.RasterFolder = toQ(run.database->FilesPath()) + ServiceUtil::GetRasterDataRelativePath();
    view.ModelDatabase = run.database.get();
    view.ModelRepository = run.repository;

    main.UpdateDescription(ModelSynchronizeManager::tr("Checking raster..."));
    main.UpdateValue(kCheckRaster);
    debugSync(QStringLiteral("Checking model raster... %1").arg(0));
    bool changed = false;
    {
        ModelLockGuard check(access, model.GetModelId(), kstr_LOCK_TYPE_READ);
        raster.GetModelRasterInformation(view);
        // Folders left out are said to the user; the rest goes on.
        run.context->warnings.append(view.Skipped);
        changed = raster.CompareModelRasterFolders(view);
        if (run.mayPublish && !view.Uploads.isEmpty() && accountFull(model)) {
            failAccountFull(__LINE__);
        }
    }
    debugSync(QStringLiteral("Checked model raster... %1").arg(changed ? 1 : 0));

    main.UpdateDescription(ModelSynchronizeManager::tr("Handling raster..."));
    main.UpdateValue(kHandleRaster);
    if (!changed) {
        return;
    }
    const qint64 downloads = view.Downloads.size();
    const qint64 uploads = view.Uploads.size();
    const qint64 remoteDeletes = view.RemoteDeletes.size();
    const qint64 weight =
        kDownloadWeight * downloads + kUploadWeight * uploads + kRemoteDeleteWeight * remoteDeletes;
    if (pushMeanwhile && (!run.mayPublish || (uploads == 0 && remoteDeletes == 0))) {
        pushMeanwhile();
    }
    ModelLockGuard transfer(access, model.GetModelId(),
                            run.mayPublish ? kstr_LOCK_TYPE_WRITE : kstr_LOCK_TYPE_READ);
    std::shared_ptr<ModelLockingTask> task = transfer.GetLockingTask();
    // Only local clean-up to do: no transfer shares the span.
    const qint64 share = weight > 0 ? kTransferSpan / weight : 0;
    const QString filesFolder = toQ(run.database->FilesPath());
    qint64 start = kHandleRaster;

    debugSync(QStringLiteral("Raster download?"));
    if (downloads > 0) {
        debugSync(QStringLiteral("Perform model raster download... %1").arg(downloads));
        const qint64 end = start + share * kDownloadWeight * downloads;
        ProgressHandler step(&progress, start, end);
        raster.DownloadRasterData(access, model, filesFolder, view.Downloads, task, step, run.mayPublish);
        main.Update(end, kSyncTotal);
    }
    start += share * kDownloadWeight * downloads;

    debugSync(QStringLiteral("Raster upload?"));
    if (uploads > 0 && run.mayPublish) {
        debugSync(QStringLiteral("Perform model raster upload... %1").arg(uploads));
        const qint64 end = start + share * kUploadWeight * uploads;
        ProgressHandler step(&progress, start, end);
        raster.UploadRasterData(access, model, view.Uploads, task, step);
        main.Update(end, kSyncTotal);
    }
    start += share * kUploadWeight * uploads;

    debugSync(QStringLiteral("Raster remote delete?"));
    if (remoteDeletes > 0 && run.mayPublish) {
        debugSync(QStringLiteral("Perform model raster remote delete... %1").arg(remoteDeletes));
        ProgressHandler step(&progress, start, start + share * kRemoteDeleteWeight * remoteDeletes);
        raster.DeleteRasterData(access, model, filesFolder, view.RemoteDeletes, task, step);
    }

    debugSync(QStringLiteral("Raster local delete?"));
    if (!view.LocalDeletes.isEmpty()) {
        debugSync(QStringLiteral("Perform model raster local delete... %1").arg(view.LocalDeletes.size()));
        main.UpdateDescription(ModelSynchronizeManager::tr("Cleaning up local raster..."));
        cleanUpLocal(raster, view);
    }
}

// Pushes the proposals the user chose; a full account refuses them.
// main: null for a push beside the texture transfers, whose progress the flow shows meanwhile.
void pushProposals(ModelGitManager& git, SynchronizeRun& run, ProgressHandler* main,
                   ServiceOperationResult& result)
{
    SynchronizeContext* context = run.context;
    if (context->publishProposals.isEmpty()) {
        return;
    }
    if (accountFull(run.model)) {
        failAccountFull(__LINE__);
    }
    if (main) {
        main->UpdateDescription(ModelSynchronizeManager::tr("Sending local updates to service..."));
        main->UpdateValue(kPush);
    }
    if (!git.PushModel(context->document, context->database, context->publishProposals, context->failedPushes,
                       context->description, context->messageHandler)) {
        result.code = SEC_PUBLISH_TO_ACCOUNT;
        const QString reason = run.repository->LastError();
        ServiceException::Throw(
            logsrc::ModelSynchronizeManager, SEC_PUBLISH_TO_ACCOUNT,
            reason.isEmpty()
                ? ModelSynchronizeManager::tr("Unable to update the service with local changes.")
                : ModelSynchronizeManager::tr("Unable to update the service with local changes: %1")
                      .arg(reason));
    }
}

// Tells the model's group what was published. A notification that fails leaves the
// synchronisation successful.
void announce(ModelManager& models, SynchronizeRun& run, ProgressHandler& main)
{
    SynchronizeContext* context = run.context;
    if (context->publishProposals.isEmpty()) {
        return;
    }
    main.UpdateDescription(ModelSynchronizeManager::tr("Sending notification..."));
    const QString text =
        ModelSynchronizeManager::tr("%1 has been updated. Updated proposals: %2. Description: %3")
            .arg(context->modelName, context->publishProposals.join(QLatin1Char(',')), context->description);
    models.SendNotification(run.access, NotificationInfo(text, context->groupId));
}

} // namespace

ModelSynchronizeManager::ModelSynchronizeManager(ModelManager* models) : m_models(models) {}

ModelSynchronizeManager::~ModelSynchronizeManager() = default;

ServiceOperationResult ModelSynchronizeManager::SynchronizeModel(SynchronizeContext* context)
{
    if (!context) {
        ServiceException::Throw(logsrc::ModelSynchronizeManager, SEC_MISSING_INPUT,
                                tr("Synchronize information is missing."));
    }
    ServiceOperationResult result;
    runInWorkerAndWait(
        result, [this, context] { return RunSynchronizeModel(context); }, QString());
    return result;
}

ServiceOperationResult ModelSynchronizeManager::RunSynchronizeModel(SynchronizeContext* context)
{
    ServiceOperationResult result;
    std::shared_ptr<ServiceException> failure;
    try {
        SynchronizeRun run(context);
        ModelManager& models = openModel(m_models, run);

        Progress progress(tr("Synchronizing model...").toStdWString(), kSyncTotal, 0, true);
        ProgressHandler main(&progress, 0, kSyncTotal);
        run.model.SetGroupId(context->groupId);
        run.model.SetModelId(context->modelId);
        run.model = GroupModelManager::GetGroupModel(run.access, run.model, true);

        ModelGitManager& git = models.GetModelGitManager();
        decidePublishing(run);
        fetchUpdates(git, run, main, result);
        holdBackLocalUpdates(run);
        markKeptProposals(run);
        // Declared before the push, which ends (joined) first.
        ServiceOperationResult pushResult;
        PushBesideTransfers push;
        std::shared_ptr<ServiceException> rasterFailure;
        try {
            synchronizeRaster(models.GetModelRasterManager(), run, progress, main, [&] {
                if (!context->publishProposals.isEmpty()) {
                    push.Start([&] { pushProposals(git, run, nullptr, pushResult); });
                }
            });
        } catch (...) {
            if (!push.Started()) {
                throw;
            }
            rasterFailure = ServiceException::Capture(logsrc::ModelSynchronizeManager, __LINE__);
        }
        if (push.Started()) {
            const std::shared_ptr<ServiceException> pushFailure = push.Wait();
            if (pushFailure) {
                // Both said, the textures' first as without the overlap.
                throw ServiceException(
                    logsrc::ModelSynchronizeManager, __LINE__,
                    rasterFailure ? rasterFailure->GetErrorCode() : pushFailure->GetErrorCode(),
                    rasterFailure ? rasterFailure->message() + L" " + pushFailure->message()
                                  : pushFailure->message());
            }
            main.UpdateDescription(tr("Sending local updates to service..."));
            main.UpdateValue(kPush);
        } else {
            pushProposals(git, run, &main, result);
        }
        refuseLocalUpdates(run);
        if (run.mayPublish) {
            models.RefreshModelSize(run.access, context->modelId, context->groupId);
        }
        main.UpdateValue(kSyncPushed);
        announce(models, run, main);
        if (rasterFailure) {
            // The updates went up beside the failed transfers: the group was told, and the user is.
            throw ServiceException(logsrc::ModelSynchronizeManager, __LINE__, rasterFailure->GetErrorCode(),
                                   rasterFailure->message() + L" " +
                                       tr("The local updates of %1 were sent to the service.")
                                           .arg(context->publishProposals.join(QStringLiteral(", ")))
                                           .toStdWString());
        }
        main.UpdateValue(kSyncTotal);
    } catch (...) {
        failure = ServiceException::Capture(logsrc::ModelSynchronizeManager, __LINE__);
    }
    if (failure) {
        result.code = failure->GetErrorCode();
        result.message = QString::fromStdWString(failure->message());
    }
    return result;
}

} // namespace kvo
