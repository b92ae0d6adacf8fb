/*
 * Sets up a POST that carries the changed records as JSON to the address of the first record's
 * model; the base class does the assembly.
 */
#include "service_plugin/Operations/Http/ModelResource/OpUpdateModelResources.h"

#include "service_plugin/Common/JsonUtil.h"
#include "service_plugin/Common/ServiceConstants.h"
#include "service_plugin/Exceptions/ServiceException.h"

namespace kvo {

const QString OpUpdateModelResources::CurrentVersion = QStringLiteral("2.0.0");

OpUpdateModelResources::OpUpdateModelResources()
    : OpManageModelResources(QStringLiteral("updatemodelresources"), CurrentVersion, POST)
{
}

OpUpdateModelResources::~OpUpdateModelResources() = default;

void OpUpdateModelResources::Initialize(const AccessInfo& access, const QList<ModelResourceInfo>& resources)
{
    // Goes through the checked variant so that an empty list throws instead of giving a request
    // without path or body.
    InitializeNotEmpty(access, resources);
}

} // namespace kvo
