#include "service_plugin/Managers/Model/ModelDownloadManager.h"

#include "service_plugin/Common/AccountUserInfo.h"
#include "service_plugin/Common/GroupUserInfo.h"
#include "service_plugin/Common/LoginSession.h"
#include "service_plugin/Common/ServiceConstants.h"
#include "service_plugin/Common/ServiceUtil.h"
#include "service_plugin/Exceptions/ServiceException.h"
#include "service_plugin/Managers/Model/ModelDownloadTarget.h"
#include "service_plugin/Managers/Model/ModelLockGuard.h"
#include "service_plugin/Managers/Model/ModelManager.h"
#include "service_plugin/Managers/Model/ModelRasterManager.h"
#include "service_plugin/Managers/SecurityManager.h"
#include "service_plugin/Managers/UserManager.h"
#include "service_plugin/Utils/AsynchronousPrompt.h"
#include "service_plugin/Utils/LocalModelName.h"
#include "service_plugin/Utils/LogSources.h"
#include "service_plugin/Utils/ProgressHandler.h"
#include "service_plugin/Utils/WorkerRunner.h"

#include "FdoBridge/DbPool.h"
#include "YMR_Core/File.h"
#include "YMR_Core/Log.h"
#include "YMR_Core/Progress.h"
#include "YMR_Core/StringUtils.h"
#include "YMR_Framework/KvoApplication.h"
#include "YMR_Git/DbVersions.h"
#include "YMR_Git/DeserializeDatabase.h"
#include "YMR_Git/GitRepo.h"

#include <QDir>
#include <QMessageBox>
#include <QUrl>

#include <future>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace kvo {

namespace {

// The flow's progress scale and its fixed points.
const qint64 kDownloadTotal = 1000000000;
const qint64 kTexturesStart = 10000000;
const qint64 kTexturesEnd = 800000000;
const qint64 kDatabaseStart = 990000000;
// The host's interrupt mode of a report that the user may cancel.
const int kInterruptMode = 2;

QString canceledText()
{
    return ModelDownloadManager::tr("The Download Model operation has been canceled.");
}

void checkCanceled(const ProgressHandler& progress, int line)
{
    if (progress.IsInterrupted()) {
        ServiceException::Throw(logsrc::ModelDownloadManager, SEC_CANCELED, canceledText(), line);
    }
}

// The service URL followed by the model's repository path. The path comes from the service's
// reply: it must not lead git (and the credentials git hands out) to another scheme, host or port.
QString cloneUrl(const AccessInfo& access, const ModelInfo& model)
{
    const QUrl service = access.GetUrl(false);
    const QString path = model.GetModelUrlPath();
    const QUrl url(service.toString() + path, QUrl::StrictMode);
    if (!path.startsWith(QLatin1Char('/')) || !url.isValid() || url.scheme() != service.scheme() ||
        url.host() != service.host() || url.port() != service.port() || !url.userInfo().isEmpty()) {
        ServiceException::Throw(
            logsrc::ModelDownloadManager, SEC_GIT,
            ModelDownloadManager::tr("The service gave no valid repository address for the model."));
    }
    return url.toString();
}

// Moves every entry of from into to (made when missing); the moves' results are not looked at:
// an entry that cannot move is left behind and goes with the staging folder.
void moveEntries(const QString& from, const QString& to)
{
    const QDir source(from);
    for (const QString& entry :
         source.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot)) {
        QDir().rename(source.filePath(entry), to + entry);
    }
}

// A clone on a thread of its own, and the model database built from the cloned HEAD on another
// as soon as git's objects are there, while the clone checks and prepares its work tree. Both are
// waited for at the latest when the object goes, so that the staging folder is never removed
// under a running git.
class BackgroundClone
{
public:
    BackgroundClone(GitRepo& repository, const QString& url, const QString& database)
        : m_thread([this, &repository, url, database] {
              try {
                  m_result = repository.Clone(fromQ(url).c_str(), nullptr, [&](const std::string& commit) {
                      m_head = QString::fromStdString(commit);
                      m_database = std::async(std::launch::async, [&repository, database, commit] {
                          return DeserializeCommit(fromQ(database), repository.Path(), commit);
                      });
                  });
              } catch (...) {
                  m_result = 1;
              }
          })
    {
    }
    ~BackgroundClone()
    {
        Wait();
        if (m_database.valid()) {
            m_database.wait();
        }
    }
    BackgroundClone(const BackgroundClone&) = delete;
    BackgroundClone& operator=(const BackgroundClone&) = delete;

    // The clone's result (0 on success) once it has ended.
    int Wait()
    {
        if (m_thread.joinable()) {
            m_thread.join();
        }
        return m_result;
    }

    // After a successful Wait: the commit HEAD names (empty for a clone without commits).
    const QString& Head() const { return m_head; }

    // After a successful Wait: whether the database was built from the clone's HEAD; false when it
    // failed (logged) or was not started (a clone without commits, or no thread to be had), and the
    // caller builds it from the work tree.
    bool DatabaseBuilt()
    {
        if (!m_database.valid()) {
            return false;
        }
        try {
            return m_database.get();
        } catch (...) {
            return false;
        }
    }

private:
    int m_result = 1;
    // Set on the clone's thread, read after it ended.
    QString m_head;
    std::future<bool> m_database;
    std::thread m_thread;
};

} // namespace

ModelDownloadManager::ModelDownloadManager() = default;

ModelDownloadManager::~ModelDownloadManager() = default;

ServiceOperationResult ModelDownloadManager::DownloadModel(DownloadContext* context)
{
    ServiceOperationResult result;
    if (!context) {
        result.code = SEC_MISSING_INPUT;
        result.message = tr("Download information is missing.");
        return result;
    }
    AsynchronousPrompt prompt;
    runInWorkerAndWait(
        result, [this, context, &prompt] { return RunDownloadModel(context, prompt); }, QString());
    if (result.code == SEC_SUCCESS && context->openAfterDownload) {
        const QString database =
            toQ(File::ConcatPaths(fromQ(context->targetFolder), fromQ(context->targetName + ".sqlite")));
        KvoApplication* application = KvoApplication::Instance();
        if (!application || !application->OpenModelFile(database)) {
            KVO_LOG_WARN(logsrc::ModelDownloadManager,
                         (QStringLiteral("The host did not open ") + database).toStdWString());
        }
    }
    return result;
}

ServiceOperationResult ModelDownloadManager::RunDownloadModel(DownloadContext* context,
                                                              AsynchronousPrompt& prompt)
{
    ServiceOperationResult result;
    std::unique_ptr<ModelDownloadTarget> target;
    try {
        const QString name = LocalModelName::Clean(context->targetName);
        const QString database = LocalModelName::PathIn(context->targetFolder, name + ".sqlite");
        const QString files = LocalModelName::PathIn(context->targetFolder, name + ".files");
        if (name.isEmpty() || database.isEmpty() || files.isEmpty()) {
            ServiceException::Throw(
                logsrc::ModelDownloadManager, SEC_INVALID_ARGUMENT,
                tr("\"%1\" cannot be used as the name of a local model.").arg(context->targetName));
        }
        context->targetName = name;
        target = std::make_unique<ModelDownloadTarget>(database, files);
        const AccessInfo& access = context->accessInfo;

        ModelLockGuard guard(access, context->modelInfo.GetModelId(), QStringLiteral("R"));
        Progress progress(tr("Checking model...").toStdWString(), kDownloadTotal, kInterruptMode, true);
        ProgressHandler handler(&progress, 0, kDownloadTotal);

        if (context->modelInfo.GetRasterUrlRoot().isEmpty() ||
            context->modelInfo.GetRasterUrlPath().isEmpty()) {
            KVO_LOG_DEBUG(logsrc::ModelDownloadManager, L"Raster information was not found");
            // The account's models filtered by this one. The model manager keeps no state.
            QList<ModelInfo> models{context->modelInfo};
            ModelManager().ListAccountModels(access, QString(), models);
            if (models.size() != 1) {
                result.code = SEC_MODEL_NOT_FOUND;
                result.message = tr("The model information could not be found.");
                return result;
            }
            context->modelInfo = models.first();
        }
        const ModelInfo& model = context->modelInfo;

        // Nothing of a model that is there is touched before the new copy is complete.
        if (target->Exists() && prompt.ShowPrompt(tr("Download %1").arg(model.GetModelName()),
                                                  tr("Target path already exists. Do you want to "
                                                     "replace it?")) != QMessageBox::Yes) {
            result.code = SEC_CANCELED;
            result.message = canceledText();
            return result;
        }
        QString failedFolder;
        if (!target->Prepare(failedFolder)) {
            ServiceException::Throw(logsrc::ModelDownloadManager, SEC_CREATE_FOLDER,
                                    tr("Unable to create local model directory \"%1\"").arg(failedFolder));
        }

        // The repository arrives while the textures do: two transfers over their own connections.
        if (LoginSession* session = LoginSession::Current()) {
            session->SetGitUsernamePasswordEnvVars();
        }
        GitRepo repository(fromQ(target->StagedFiles()), false);
        KVO_LOG_DEBUG(logsrc::ModelDownloadManager, L"Downloading remote repository ...");
        BackgroundClone clone(repository, cloneUrl(access, model), target->StagedDatabase());

        ModelRasterManager rasters;
        ModelRasterManager::ObjectMap objects =
            rasters.GetRemoteRasterFileMap(access, model, &context->warnings);
        handler.UpdateDescription(tr("Downloading model..."));
        handler.UpdateValue(kTexturesStart);
        if (!objects.isEmpty()) {
            ProgressHandler textures(&progress, kTexturesStart, kTexturesEnd);
            ModelRasterManager::LockTask task = guard.GetLockingTask();
            // A Reader only receives: the service refuses every record change to Readers.
            const AccountUserInfo user = UserManager::GetCurrentAccountUser(access, true);
            const GroupUserInfo member =
                SecurityManager::GetGroupUserInfo(access, kstr_ROLE_AUTHOR, user, model);
            const bool writeRecords =
                SecurityManager::HasPermission(member.GetEffectiveGroupUserRole(), kstr_ROLE_AUTHOR, false);
            rasters.DownloadRasterData(access, model, target->StagedTextures(), objects, task, textures,
                                       writeRecords);
        }
        handler.UpdateValue(kTexturesEnd);
        handler.UpdateDescription(tr("Downloading model..."));

        if (clone.Wait() != 0) {
            ServiceException::Throw(logsrc::ModelDownloadManager, SEC_GIT,
                                    tr("Download failed: %1").arg(repository.LastError()));
        }
        checkCanceled(handler, __LINE__);

        const QString resources = target->StagedFiles() + QStringLiteral("/Resources/");
        if (!QDir(resources).exists() && !QDir().mkpath(resources)) {
            ServiceException::Throw(logsrc::ModelDownloadManager, SEC_CREATE_FOLDER,
                                    tr("Unable to create local directory \"%1\"").arg(resources));
        }
        // The textures' folder is all that arrives beside the clone's checkout, and git excludes it.
        const QStringList arrived =
            QDir(target->StagedTextures() + QStringLiteral("/Resources/"))
                .entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
        const bool onlyCheckout =
            arrived.isEmpty() ||
            arrived == QStringList(ServiceUtil::GetRasterDataRelativePath().section('/', 1, 1));
        moveEntries(target->StagedTextures() + QStringLiteral("/Resources/"), resources);
        handler.UpdateValue(kDatabaseStart);
        handler.UpdateDescription(tr("Generating the local model database..."));

        const GitRepo::FlowScope scope(&repository);
        repository.Config();
        KVO_LOG_DEBUG(logsrc::ModelDownloadManager, L"Creating local tracking branches ...");
        std::vector<std::wstring> localBranches;
        std::vector<std::wstring> remoteBranches;
        std::wstring current;
        if (!repository.ListBranches(localBranches, current)) {
            ServiceException::Throw(logsrc::ModelDownloadManager, SEC_GIT,
                                    tr("Failed getting local proposals."));
        }
        if (repository.ListRemoteBranches(remoteBranches) != 0) {
            ServiceException::Throw(logsrc::ModelDownloadManager, SEC_GIT,
                                    tr("Failed getting remote proposals."));
        }
        if (repository.CreateLocalTrackingBranches(localBranches, remoteBranches) != 0) {
            ServiceException::Throw(logsrc::ModelDownloadManager, SEC_GIT,
                                    tr("Failed creating local tracking branches."));
        }
        checkCanceled(handler, __LINE__);

        KVO_LOG_INFO(logsrc::ModelDownloadManager,
                     (QStringLiteral("Resurrecting model database to: ") + database).toStdWString());
        if (!clone.DatabaseBuilt() &&
            !DeserializeDatabase(fromQ(target->StagedDatabase()),
                                 fromQ(target->StagedFiles() + QStringLiteral("/exploded")))) {
            ServiceException::Throw(logsrc::ModelDownloadManager, SEC_GENERATE_DATABASE,
                                    tr("Unable to generate the local model database."));
        }
        checkCanceled(handler, __LINE__);

        // The model that is replaced may still have idle connections of the host's pool.
        fdo::DbPool::CloseAllFreeConnections();
        if (!target->Commit()) {
            ServiceException::Throw(logsrc::ModelDownloadManager, SEC_CREATE_FOLDER,
                                    tr("Unable to replace the local model \"%1\".").arg(database));
        }
        // The files beside the rows are the clone's checkout: the first commit need not ask git
        // whether any of them changed.
        if (onlyCheckout) {
            DbVersions::RecordCheckout(fromQ(files), clone.Head());
        }
        handler.UpdateValue(kDownloadTotal);
    } catch (...) {
        const std::shared_ptr<ServiceException> failure =
            ServiceException::Capture(logsrc::ModelDownloadManager, __LINE__);
        result.code = failure->GetErrorCode();
        result.message = QString::fromStdWString(failure->message());
    }
    if (target && !target->Discard()) {
        KVO_LOG_WARN(logsrc::ModelDownloadManager, L"Could not remove temp folder.");
    }
    return result;
}

} // namespace kvo
