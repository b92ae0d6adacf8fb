/*
 * Sets up a DELETE whose address comes from the first record's model and whose body is the
 * records' JSON; the base class builds both.
 */
#include "service_plugin/Operations/Http/ModelResource/OpDeleteModelResources.h"

#include "service_plugin/Common/JsonUtil.h"
#include "service_plugin/Common/ServiceConstants.h"
#include "service_plugin/Exceptions/ServiceException.h"

namespace kvo {

const QString OpDeleteModelResources::CurrentVersion = QStringLiteral("2.0.0");

OpDeleteModelResources::OpDeleteModelResources()
    : OpManageModelResources(QStringLiteral("deletemodelresources"), CurrentVersion, DELETE)
{
}

OpDeleteModelResources::~OpDeleteModelResources() = default;

void OpDeleteModelResources::Initialize(const AccessInfo& access, const QList<ModelResourceInfo>& resources)
{
    // The base overload would accept an empty list and leave the request without path or body.
    InitializeNotEmpty(access, resources);
}

} // namespace kvo
