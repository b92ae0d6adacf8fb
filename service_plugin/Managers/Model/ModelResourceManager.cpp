/*
 * Lists, adds, updates and deletes a model's resource records on the service, each call running
 * one operation object to its end on the caller's stack. The listing hands back the records its
 * operation collected; the changes all pass through one template that picks the operation by type
 * and turns a false result into an exception. Nothing is kept between calls, so no order of calls
 * is needed here.
 */
#include "service_plugin/Managers/Model/ModelResourceManager.h"

#include "service_plugin/Exceptions/ServiceException.h"
#include "service_plugin/Operations/Http/ModelResource/OpAddModelResources.h"
#include "service_plugin/Operations/Http/ModelResource/OpDeleteModelResources.h"
#include "service_plugin/Operations/Http/ModelResource/OpListModelResources.h"
#include "service_plugin/Operations/Http/ModelResource/OpUpdateModelResources.h"
#include "service_plugin/Utils/LogSources.h"

namespace kvo {

namespace {

// Runs one changing operation; a refused request becomes 0xC08 with the caller's text.
template <typename Operation>
void change(const AccessInfo& access, const QList<ModelResourceInfo>& resources, const QString& failure)
{
    // Operation appears in no parameter, so callers must name it explicitly. An empty list is not
    // filtered out: the operation still runs.
    Operation op;
    op.Initialize(access, resources);
    if (!op.Execute()) {
        // The line recorded is this one for every change, so only the failure text tells which
        // method was called.
        throw ServiceException(logsrc::ModelResourceManager, __LINE__, SEC_MODEL_RESOURCES,
                               failure.toStdWString());
    }
}

} // namespace

ModelResourceManager::ModelResourceManager() = default;

ModelResourceManager::~ModelResourceManager() = default;

QList<ModelResourceInfo> ModelResourceManager::ListModelResources(const AccessInfo& access, bool wait,
                                                                  int modelId)
{
    OpListModelResources op;
    op.Initialize(access, wait, modelId);
    // Throws on failure, so the records below are read only after a successful run.
    op.ExecuteOrThrow(logsrc::ModelResourceManager, SEC_LIST_MODEL_RESOURCES);
    return op.GetModelResources();
}

// The unnamed bool is ignored, as in the other changing methods; only the listing passes its wait
// flag on.
void ModelResourceManager::AddModelResources(const AccessInfo& access, bool,
                                             const QList<ModelResourceInfo>& resources)
{
    change<OpAddModelResources>(access, resources, tr("Failed to add model resources."));
}

void ModelResourceManager::AddModelResource(const AccessInfo& access, bool, const ModelResourceInfo& resource)
{
    // The braces make a one-element list, so a single record takes the same path as many.
    change<OpAddModelResources>(access, {resource}, tr("Failed to add model resource."));
}

void ModelResourceManager::UpdateModelResources(const AccessInfo& access, bool,
                                                const QList<ModelResourceInfo>& resources)
{
    change<OpUpdateModelResources>(access, resources, tr("Failed to update model resources."));
}

void ModelResourceManager::UpdateModelResource(const AccessInfo& access, bool,
                                               const ModelResourceInfo& resource)
{
    change<OpUpdateModelResources>(access, {resource}, tr("Failed to update model resource."));
}

void ModelResourceManager::DeleteModelResources(const AccessInfo& access, bool,
                                                const QList<ModelResourceInfo>& resources)
{
    change<OpDeleteModelResources>(access, resources, tr("Failed to delete model resources."));
}

void ModelResourceManager::DeleteModelResource(const AccessInfo& access, bool,
                                               const ModelResourceInfo& resource)
{
    change<OpDeleteModelResources>(access, {resource}, tr("Failed to delete model resource."));
}

} // namespace kvo
