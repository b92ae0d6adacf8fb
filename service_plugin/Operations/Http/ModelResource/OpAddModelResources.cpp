/*
 * Sends resource records with PUT, leaving the preparation of the request to the shared base.
 */
#include "service_plugin/Operations/Http/ModelResource/OpAddModelResources.h"

#include "service_plugin/Common/JsonUtil.h"
#include "service_plugin/Common/ServiceConstants.h"
#include "service_plugin/Exceptions/ServiceException.h"

namespace kvo {

const QString OpAddModelResources::CurrentVersion = QStringLiteral("2.0.0");

OpAddModelResources::OpAddModelResources()
    : OpManageModelResources(QStringLiteral("addmodelresources"), CurrentVersion, PUT)
{
}

OpAddModelResources::~OpAddModelResources() = default;

void OpAddModelResources::Initialize(const AccessInfo& access, const QList<ModelResourceInfo>& resources)
{
    // The inherited Initialize overloads stay callable through the header's using declaration and
    // do not pass through here.
    InitializeNotEmpty(access, resources);
}

} // namespace kvo
