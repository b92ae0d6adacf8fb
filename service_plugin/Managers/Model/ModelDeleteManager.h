#pragma once
// Removes things from the service: a whole online model with its terrain textures, or one
// proposal of an online model. The local model is never touched. Both calls run synchronously on
// the caller's thread (the online-models dialog's GUI thread, or a publish flow's worker undoing
// the model it created) and throw ServiceException on failure.
//
// The role and lock checks made here are a convenience for the user; the service checks both
// again on its delete routes.

#include "service_plugin/ServicePluginExport.h"

#include <QObject>

namespace kvo {

class AccessInfo;
class ModelLockManager;
class ModelManager;
class ModelRasterManager;
struct DeleteModelContext;
struct DeleteProposalContext;

class YMR_SERVICE_EXPORT ModelDeleteManager : public QObject
{
    Q_OBJECT
public:
    // models: the owner whose lock and texture managers and notifications the flows use; null
    // (stand-alone): managers of its own and a poster of the production site.
    explicit ModelDeleteManager(ModelManager* models = nullptr);
    ~ModelDeleteManager() override;

    // Deletes the model named by context->modelInfo (GroupId, ModelId, ModelName). For a ModelId of
    // at least 1: refreshes modelInfo from the service (0x1202 when it is gone), requires the role
    // Publisher or Admin (0x602), takes a write lock (0xC00 when another user holds one), deletes
    // the textures, deletes the model (0x1207), and only then releases the lock. With
    // sendNotification the group is told "Model \"<name>\" has been deleted." (also for a ModelId
    // below 1, when nothing is deleted); a failed notification is logged, not thrown, since the
    // model is gone by then. Throws 0x101 for a null context or an empty name, 0x102 for an
    // invalid access. A failure during the texture deletion leaves part of them removed.
    void DeleteModel(DeleteModelContext* context);

    // Deletes one proposal (branch) of the model on the service and tells the group. Throws 0x101
    // for a null context or a model without GroupId/ModelId, 0xD05 with the service's message
    // when it refuses. An invalid access does nothing and is no failure.
    void DeleteModelProposal(DeleteProposalContext* context);

private:
    ModelLockManager& lockManager();
    ModelRasterManager& rasterManager();
    void notify(const AccessInfo& access, const QString& message, int groupId);

    ModelManager* m_models;
};

} // namespace kvo
