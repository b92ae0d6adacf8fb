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

namespace kvo {

class GitRepo;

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
    // null (false).
    bool GetModelInfo(GitRepo* repository, QString& url, ModelInfo& model);
    // The same for the repository at path (which must exist).
    bool GetModelInfo(const QString& repositoryPath, QString& url, ModelInfo& model);
    // The access of the signed-in user's account that serves the repository's origin. True only
    // when the origin URL's scheme, host and port are those of the account's service, so that the
    // credentials of that access never go to another host. Throws what the account listing throws.
    bool GetModelService(GitRepo* repository, AccessInfo& access);

private:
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
};

} // namespace kvo
