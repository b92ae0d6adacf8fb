#include "service_plugin/Managers/Model/ModelResourceManager.h"

#include "service_plugin/Exceptions/ServiceException.h"
#include "service_plugin/Operations/Http/ModelResource/OpAddModelResources.h"
#include "service_plugin/Operations/Http/ModelResource/OpDeleteModelResources.h"
#include "service_plugin/Operations/Http/ModelResource/OpListModelResources.h"
#include "service_plugin/Operations/Http/ModelResource/OpUpdateModelResources.h"

namespace kvo {

namespace {

const wchar_t* const kSource = L"Managers\\Model\\ModelResourceManager";

template <typename Op>
void change(const AccessInfo& access, const QList<ModelResourceInfo>& resources, const QString& failure)
{
    Op op;
    op.Initialize(access, resources);
    if (!op.Execute()) {
        const QString detail = op.GetErrorMessage();
        throw ServiceException(
            kSource, __LINE__, SEC_MODEL_RESOURCES,
            (detail.isEmpty() ? failure : failure + QLatin1Char(' ') + detail).toStdWString());
    }
}

} // namespace

ModelResourceManager::ModelResourceManager() = default;

ModelResourceManager::~ModelResourceManager() = default;

QList<ModelResourceInfo> ModelResourceManager::ListModelResources(const AccessInfo& access, bool, int modelId)
{
    OpListModelResources op;
    op.Initialize(access, true, modelId);
    if (!op.Execute()) {
        throw ServiceException(kSource, __LINE__, SEC_LIST_MODEL_RESOURCES,
                               op.GetErrorMessage().toStdWString());
    }
    return op.GetModelResources();
}

void ModelResourceManager::AddModelResource(const AccessInfo& access, bool, const ModelResourceInfo& resource)
{
    change<OpAddModelResources>(access, {resource}, tr("Failed to add model resource."));
}

void ModelResourceManager::UpdateModelResource(const AccessInfo& access, bool,
                                               const ModelResourceInfo& resource)
{
    change<OpUpdateModelResources>(access, {resource}, tr("Failed to update model resource."));
}

void ModelResourceManager::DeleteModelResource(const AccessInfo& access, bool,
                                               const ModelResourceInfo& resource)
{
    change<OpDeleteModelResources>(access, {resource}, tr("Failed to delete model resource."));
}

void ModelResourceManager::DeleteModelResources(const AccessInfo& access, bool,
                                                const QList<ModelResourceInfo>& resources)
{
    change<OpDeleteModelResources>(access, resources, tr("Failed to delete model resources."));
}

} // namespace kvo
