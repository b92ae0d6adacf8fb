#pragma once
// The service's entry to everything about online models: it owns the model managers and hands
// them out, wraps the account-level model calls (list, create, update, refresh a model's size)
// and the per-model calls (proposals, history), and reads which online model a local repository
// belongs to from the repository's remote "origin".
//
// Service calls wait for their reply on the caller's thread (the GUI thread or a model flow's
// worker) and throw ServiceException: the code in the table of each call with the service's
// message, a ServiceException of a request's set-up as it is, other standard exceptions as 0x200,
// anything else 0xFFFF. The manager keeps no state beyond its members, so both threads may call.

#include "service_plugin/Common/AccessInfo.h"
#include "service_plugin/Common/ModelHistoryInfo.h"
#include "service_plugin/Common/ModelInfo.h"
#include "service_plugin/Common/ModelProposalInfo.h"
#include "service_plugin/Common/NotificationInfo.h"
#include "service_plugin/Managers/Model/ModelDeleteManager.h"
#include "service_plugin/Managers/Model/ModelDownloadManager.h"
#include "service_plugin/Managers/Model/ModelGitManager.h"
#include "service_plugin/Managers/Model/ModelLockManager.h"
#include "service_plugin/Managers/Model/ModelPublishManager.h"
#include "service_plugin/Managers/Model/ModelRasterManager.h"
#include "service_plugin/Managers/Model/ModelResourceManager.h"
#include "service_plugin/Managers/Model/ModelSynchronizeManager.h"
#include "service_plugin/ServicePluginExport.h"

#include <QDateTime>
#include <QList>
#include <QObject>
#include <QString>

#include <functional>

namespace kvo {

class FernwaveManager;
class GitRepo;
class KvoDocument;
class ModelCity;

// One row of the synchronise dialog's proposal table.
struct YMR_SERVICE_EXPORT ProposalItemData
{
    bool remoteChanged; // the online side has updates to fetch
    bool localChanged;  // the local side has updates to publish
    QString name;
    QString onlineDate; // short date of the system locale, or "Not published"
    QString localDate;  // short date of the system locale, or "Not local"
};

class YMR_SERVICE_EXPORT ModelManager : public QObject
{
    Q_OBJECT
public:
    ModelManager();
    ~ModelManager() override;

    ModelDeleteManager& GetModelDeleteManager() { return m_deleteManager; }
    ModelGitManager& GetModelGitManager() { return m_gitManager; }
    ModelRasterManager& GetModelRasterManager() { return m_rasterManager; }
    ModelLockManager& GetModelLockManager() { return m_lockManager; }
    ModelDownloadManager& GetModelDownloadManager() { return m_downloadManager; }
    ModelSynchronizeManager& GetModelSynchronizeManager() { return m_synchronizeManager; }
    ModelResourceManager& GetModelResourceManager() { return m_resourceManager; }
    ModelPublishManager& GetModelPublishManager() { return m_publishManager; }

    // Finds the access of the signed-in user's account that a model URL belongs to (false when
    // none); the service sets its access manager's lookup. Without one no origin is matched.
    using AccessLookup = std::function<bool(const QString& url, AccessInfo& access)>;
    void SetAccessLookup(AccessLookup lookup) { m_accessLookup = std::move(lookup); }
    // Tells the model flows' groups their news; the service sets its own (not owned). Without one
    // a poster of the production site posts.
    void SetFernwaveManager(FernwaveManager* fernwave) { m_fernwave = fernwave; }
    // Never throws: a notification that fails is logged by the poster (false).
    bool SendNotification(const AccessInfo& access, const NotificationInfo& notification);

    // The account's models, under "/<scope>" when scope is not empty; models in: the models to
    // ask about (all when empty), out: the reply. 0xF04.
    void ListAccountModels(const AccessInfo& access, const QString& scope, QList<ModelInfo>& models);
    // An empty list sends nothing. 0xF05.
    void UpdateAccountModels(const AccessInfo& access, const QList<ModelInfo>& models);
    // Has the service measure the model's size again (an update naming only the two ids). 0xF05.
    void RefreshModelSize(const AccessInfo& access, int modelId, int groupId);
    // 0xA01 "Failed to create remote repository.\n\n<the service's message>".
    void CreateAccountModel(const AccessInfo& access, const ModelInfo& model);
    // proposals is replaced by the reply. 0xD04.
    void ListModelProposals(const AccessInfo& access, const ModelInfo& model,
                            QList<ModelProposalInfo>& proposals);
    // 0xC09; the operation's own checks of ids and dates come first.
    QList<ModelHistoryInfo> GetModelHistory(const AccessInfo& access, const ModelInfo& model,
                                            const QString& proposalName, const QDateTime& start,
                                            const QDateTime& end);

    // The online model of a repository, from the last two segments of its "origin" URL (group id,
    // then model id): url receives the origin URL without the model id segment, model a record
    // with only GroupId and ModelId set (it is reset first). False, and no throw, when the
    // repository has no origin or the URL does not end in two positive ids. repository may be
    // null or not exist yet, as for a model never published (false, nothing logged).
    bool GetModelInfo(GitRepo* repository, QString& url, ModelInfo& model);
    // The same for the repository at path.
    bool GetModelInfo(const QString& repositoryPath, QString& url, ModelInfo& model);
    // The access of the signed-in user's account that serves the repository's origin. True only
    // when the origin URL's scheme, host and port are those of the account's service, so that the
    // credentials of that access never go to another host. Throws what the account listing throws.
    bool GetModelService(GitRepo* repository, AccessInfo& access);

    // When the proposal last changed locally: the model file's time while the database holds
    // changes the repository does not (whatever the proposal; invalid when the file is missing),
    // else the branch's newest commit. Invalid when unknown.
    QDateTime GetProposalModifiedDate(ModelCity* model, const QString& proposal) const;
    // The newest commit of the branch that "origin" has too; invalid when none.
    QDateTime GetProposalSyncedDate(ModelCity* model, const QString& proposal) const;
    // Appends the rows of the synchronise dialog (the list is not cleared): the document's local
    // proposals in their order, then the proposals only online in name order. A null document is
    // true with nothing appended. False when something failed (logged); the rows appended before
    // stay. GUI thread.
    bool GetAllProposalInfo(KvoDocument* document, QList<ProposalItemData>& items);

public slots:
    // The slots run on the GUI thread, act only on an interactive host (and, but for
    // OnManageModels and OnModelUpgraded, with an active document), and never let an exception
    // pass: they show it in a warning or leave it to their dialogs.
    void OnPublishModel();
    // The online-models dialog for the access when it names a host, a valid URL, an account and
    // a group; otherwise for the user preference's effective group.
    void OnManageModels(const AccessInfo& access);
    void OnManageModels();
    void OnSynchronizeModel();
    // Asks, then disconnects the active document's model from the service.
    void OnResetModelPublishStatus();
    // A model whose database the host upgraded is disconnected from the service.
    void OnModelUpgraded(KvoDocument* document);

private:
    // GetModelInfo, then the account of the origin's service (see GetModelService).
    bool resolveModel(GitRepo* repository, AccessInfo& access, ModelInfo& model);

    // Constructed in this order, destroyed in reverse.
    ModelDeleteManager m_deleteManager;
    ModelGitManager m_gitManager;
    ModelRasterManager m_rasterManager;
    ModelLockManager m_lockManager;
    ModelDownloadManager m_downloadManager;
    ModelSynchronizeManager m_synchronizeManager;
    ModelResourceManager m_resourceManager;
    // Uses the managers above and this manager's size refresh.
    ModelPublishManager m_publishManager;
    AccessLookup m_accessLookup;
    FernwaveManager* m_fernwave = nullptr;
};

} // namespace kvo
