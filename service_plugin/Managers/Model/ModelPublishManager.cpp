#include "service_plugin/Managers/Model/ModelPublishManager.h"

#include "service_plugin/Common/NotificationInfo.h"
#include "service_plugin/Common/ServiceUtil.h"
#include "service_plugin/Exceptions/ServiceException.h"
#include "service_plugin/Frame/MessageHandler.h"
#include "service_plugin/Managers/FernwaveManager.h"
#include "service_plugin/Managers/GroupModelManager.h"
#include "service_plugin/Managers/Model/DeleteModelContext.h"
#include "service_plugin/Managers/Model/ModelLockGuard.h"
#include "service_plugin/Managers/Model/ModelManager.h"
#include "service_plugin/Operations/Git/OpResetModelPublishStatus.h"
#include "service_plugin/Utils/HostCommands.h"
#include "service_plugin/Utils/LogSources.h"
#include "service_plugin/Utils/ProgressHandler.h"
#include "service_plugin/Utils/WorkerRunner.h"

#include "YMR_Core/File.h"
#include "YMR_Core/Log.h"
#include "YMR_Core/Progress.h"
#include "YMR_Core/StringUtils.h"
#include "YMR_Data/Database.h"
#include "YMR_Framework/KvoApplication.h"
#include "YMR_Framework/KvoDocument.h"
#include "YMR_Framework/ModelCity.h"
#include "YMR_Git/DbVersions.h"

#include <atomic>
#include <exception>
#include <functional>
#include <optional>
#include <thread>

namespace kvo {

namespace {

// The service's own codes for a refused model: the name exists in the group, the account is full.
const int kServiceNameExists = 0x109;
const int kServiceAccountFull = 0x806;

const qint64 kPublishSteps = 1000000000;
const qint64 kPublishPushed = 150000000;
const qint64 kUploaded = 990000000;

// The document's model database when it has one, else the context's.
std::shared_ptr<Database> modelDatabase(const PublishContext& context)
{
    if (context.document && context.document->GetCityModel()) {
        if (std::shared_ptr<Database> db = context.document->GetCityModel()->GetDatabase()) {
            return db;
        }
    }
    return context.database;
}

// The service's repository of the model: the service URL without credentials and the model's path.
QString remoteUrl(const AccessInfo& access, const ModelInfo& model)
{
    QString base = QString::fromLatin1(access.GetUrl(false).toEncoded());
    while (base.endsWith(QLatin1Char('/'))) {
        base.chop(1);
    }
    QString path = model.GetModelUrlPath();
    if (!path.startsWith(QLatin1Char('/'))) {
        path.prepend(QLatin1Char('/'));
    }
    return base + path;
}

// "master" first, then the proposals in their order without "master".
QStringList branchesToPush(const QStringList& proposals)
{
    QStringList branches{QStringLiteral("master")};
    for (const QString& proposal : proposals) {
        if (proposal != QLatin1String("master")) {
            branches << proposal;
        }
    }
    return branches;
}

void warn(const QString& text)
{
    KVO_LOG_WARN(logsrc::ModelPublishManager, text.toStdWString());
}

// The model's push on a thread of its own while the flow's thread uploads the textures; joined
// before the flow goes on or unwinds. Failed() is true as soon as the push has failed.
class BackgroundPush
{
public:
    explicit BackgroundPush(const std::function<bool()>& push)
        : m_thread([this, push] {
              bool ok = false;
              try {
                  ok = push();
              } catch (...) {
                  ok = false;
              }
              m_ok = ok;
              m_failed = !ok;
          })
    {
    }
    ~BackgroundPush() { Wait(); }
    BackgroundPush(const BackgroundPush&) = delete;
    BackgroundPush& operator=(const BackgroundPush&) = delete;

    // Whether the push succeeded, once it has ended.
    bool Wait()
    {
        if (m_thread.joinable()) {
            m_thread.join();
        }
        return m_ok;
    }
    const std::atomic<bool>& Failed() const { return m_failed; }

private:
    bool m_ok = false;
    std::atomic<bool> m_failed{false};
    // Last: it starts once the fields above are made.
    std::thread m_thread;
};

} // namespace

ModelPublishManager::ModelPublishManager(ModelManager& models) : m_models(models) {}

ModelPublishManager::~ModelPublishManager() = default;

ServiceOperationResult ModelPublishManager::PublishModel(PublishContext* context)
{
    ServiceOperationResult result;
    if (!context) {
        result.code = SEC_MISSING_INPUT;
        result.message = tr("The publish information is missing.");
        return result;
    }
    const KvoApplication* application = KvoApplication::Instance();
    KvoDocument* active = application ? application->GetActiveDocument() : nullptr;
    if (active) {
        if (context->databasePath.empty()) {
            // What the user sees is what goes up: the document's edits, then its pending changes as
            // a version of the repository. A failed save is found by the push's own commit.
            active->Save();
            const std::shared_ptr<Database> db =
                active->GetCityModel() ? active->GetCityModel()->GetDatabase() : nullptr;
            if (db && db->FeatureRepo()) {
                db->FeatureRepo()->FlushUndoStack();
            }
            context->databasePath = File::ReplaceExtensionName(fromQ(active->GetFilePath()), L".sqlite");
        }
    } else if (context->databasePath.empty()) {
        result.code = SEC_INVALID_ARGUMENT;
        result.message = tr("The model database is not specified.");
        return result;
    }
    runInWorkerAndWait(
        result, [this, context] { return RunPublishModel(context); }, QString());
    // The model has an origin now (or, after a failure, again none): the commands follow it.
    HostCommands::Refresh();
    return result;
}

ServiceOperationResult ModelPublishManager::RunPublishModel(PublishContext* context)
{
    ServiceOperationResult result;
    Progress progress(tr("Collecting model information...").toStdWString(), kPublishSteps, 2, true);
    ProgressHandler handler(&progress, 0, kPublishSteps);
    const ModelInfo requested = context->modelInfo;
    std::shared_ptr<Database> database;
    bool modelCreated = false;
    bool remoteAdded = false;
    const auto checkCanceled = [&handler] {
        if (handler.IsInterrupted()) {
            throw ServiceException(logsrc::ModelPublishManager, __LINE__, SEC_CANCELED,
                                   tr("The Publish Model operation has been canceled.").toStdWString());
        }
    };
    try {
        database = modelDatabase(*context);
        if (!database) {
            throw ServiceException(
                logsrc::ModelPublishManager, __LINE__, SEC_OPEN_MODEL,
                tr("Unable to open model \"%1\".").arg(toQ(context->databasePath)).toStdWString());
        }
        DbVersions* repository = database->FeatureRepo();
        // The flow's git answers are kept while it runs (the push's thread takes the repository
        // over while this one uploads); ends after the push's thread, declared below.
        std::optional<GitRepo::FlowScope> scope;
        if (repository) {
            scope.emplace(repository);
        }
        if (repository && repository->HasOrigin()) {
            // Published already: a second online model would be made, then refused its remote.
            throw ServiceException(
                logsrc::ModelPublishManager, __LINE__, SEC_SET_REMOTE_REPOSITORY,
                tr("The model is published already; synchronize it instead.").toStdWString());
        }
        const AccessInfo& access = context->accessInfo;
        if (!access.IsValid()) {
            throw ServiceException(logsrc::ModelPublishManager, __LINE__, SEC_INVALID_ARGUMENT,
                                   tr("The service URL is invalid.").toStdWString());
        }
        const QString rasterFolder = toQ(File::ReplaceExtensionName(context->databasePath, L".files")) +
                                     QLatin1Char('/') + ServiceUtil::GetRasterDataRelativePath();

        handler.UpdateDescription(tr("Allocating resources on the account..."));
        context->modelInfo = CreateRemoteModel(access, context->modelInfo);
        modelCreated = true;
        const ModelInfo& model = context->modelInfo;

        ModelLockGuard guard(access, model.GetModelId(), QStringLiteral("W"),
                             &m_models.GetModelLockManager());
        checkCanceled();
        ModelRasterManager& rasters = m_models.GetModelRasterManager();
        ModelRasterManager::FileMap files = rasters.GetLocalRasterFileMap(
            rasterFolder, rasters.GetValidRasterFolders(database.get(), repository));

        if (!repository || repository->AddRemote(fromQ(remoteUrl(access, model)).c_str(), L"origin") != 0) {
            const QString reason = repository ? repository->LastError() : QString();
            throw ServiceException(logsrc::ModelPublishManager, __LINE__, SEC_SET_REMOTE_REPOSITORY,
                                   (reason.isEmpty() ? tr("Failed to set remote repository.")
                                                     : tr("Failed to set remote repository: %1").arg(reason))
                                       .toStdWString());
        }
        remoteAdded = true;
        checkCanceled();
        handler.UpdateValue(kPublishSteps / 100);
        handler.UpdateDescription(tr("Uploading model..."));
        checkCanceled();

        QStringList failedBranches;
        const auto push = [&] {
            return m_models.GetModelGitManager().PushModel(
                context->document, context->database, branchesToPush(context->proposals), failedBranches,
                model.GetModelDescription(), std::make_shared<MessageHandler>());
        };
        bool pushed = false;
        if (files.isEmpty()) {
            pushed = push();
        } else {
            // The textures go up while git pushes the model, each over connections of its own, as a
            // download brings them down beside the clone. A failed push stops the upload before its
            // next file and is the failure reported; either waits for the other transfer to end.
            handler.UpdateValue(kPublishPushed);
            BackgroundPush pushing(push);
            std::exception_ptr uploadFailure;
            try {
                ProgressHandler upload(&progress, kPublishPushed, kUploaded);
                ModelRasterManager::LockTask task = guard.GetLockingTask();
                rasters.UploadRasterData(access, model, files, task, upload, &pushing.Failed());
            } catch (...) {
                uploadFailure = std::current_exception();
            }
            pushed = pushing.Wait();
            if (pushed && uploadFailure) {
                std::rethrow_exception(uploadFailure);
            }
        }
        if (!pushed) {
            // git's reason (a repository that cannot be brought into step, a refused push) says
            // what the user can do.
            const QString reason = repository ? repository->LastError() : QString();
            throw ServiceException(logsrc::ModelPublishManager, __LINE__, SEC_PUBLISH_TO_ACCOUNT,
                                   (reason.isEmpty()
                                        ? tr("Failed to publish model to the account.")
                                        : tr("Failed to publish model to the account: %1").arg(reason))
                                       .toStdWString());
        }
        checkCanceled();
        if (files.isEmpty()) {
            handler.UpdateValue(kPublishPushed);
        }
        m_models.RefreshModelSize(access, model.GetModelId(), model.GetGroupId());
        handler.UpdateValue(kUploaded);

        if (context->sendNotification) {
            handler.UpdateDescription(tr("Sending notification..."));
            const NotificationInfo news(tr("%1 has been published. Description: %2")
                                            .arg(model.GetModelName(), model.GetModelDescription()),
                                        model.GetGroupId());
            // A group that is not told is no reason to undo the publish.
            m_models.SendNotification(access, news);
        }
        handler.UpdateValue(kPublishSteps);
    } catch (...) {
        const std::shared_ptr<ServiceException> failure =
            ServiceException::Capture(logsrc::ModelPublishManager, __LINE__);
        result.code = failure->GetErrorCode();
        result.message = QString::fromStdWString(failure->message());
        if (result.code != SEC_SERVICE_MODEL_ERROR) {
            undo(*context, database, modelCreated, remoteAdded);
            if (modelCreated) {
                context->modelInfo = requested;
            }
        }
    }
    return result;
}

void ModelPublishManager::undo(PublishContext& context, const std::shared_ptr<Database>& database,
                               bool modelCreated, bool remoteAdded)
{
    if (modelCreated) {
        try {
            DeleteModelContext created;
            created.accessInfo = context.accessInfo;
            created.modelInfo = context.modelInfo;
            created.sendNotification = false;
            m_models.GetModelDeleteManager().DeleteModel(&created);
        } catch (...) {
            const std::shared_ptr<ServiceException> failure =
                ServiceException::Capture(logsrc::ModelPublishManager, __LINE__);
            warn(QStringLiteral("The online model %1 made by a failed publish is still there: %2")
                     .arg(context.modelInfo.GetModelId())
                     .arg(QString::fromStdWString(failure->message())));
        }
    }
    if (remoteAdded) {
        OpResetModelPublishStatus reset;
        reset.Initialize(context.document, database, std::make_shared<MessageHandler>());
        if (!reset.Execute()) {
            warn(QStringLiteral("The remote \"origin\" added by a failed publish is still there: %1")
                     .arg(reset.GetErrorMessage()));
        }
    }
}

ModelInfo ModelPublishManager::CreateRemoteModel(const AccessInfo& access, const ModelInfo& model)
{
    try {
        return GroupModelManager::AddGroupModel(access, model);
    } catch (...) {
        const std::shared_ptr<ServiceException> failure =
            ServiceException::Capture(logsrc::ModelPublishManager, __LINE__);
        QString text;
        switch (failure->GetErrorCode()) {
        case kServiceNameExists:
            text =
                tr("Unable to publish the model to this group. A model with the same name already exists.");
            break;
        case kServiceAccountFull:
            text = tr("You cannot publish to this account because it is full. Delete some online content to "
                      "create space.");
            break;
        default:
            text = tr("Unable to publish the model. An error has occurred: %1").arg(failure->GetErrorCode());
            break;
        }
        throw ServiceException(logsrc::ModelPublishManager, __LINE__, SEC_CREATE_REMOTE_MODEL,
                               text.toStdWString());
    }
}

void ModelPublishManager::ResetModelPublishStatus(KvoDocument* document, std::shared_ptr<Database> database)
{
    OpResetModelPublishStatus reset;
    reset.Initialize(document, std::move(database), std::make_shared<MessageHandler>());
    reset.ExecuteOrThrow(logsrc::ModelPublishManager, SEC_RESET_PUBLISH_STATUS);
    HostCommands::Refresh();
}

} // namespace kvo
