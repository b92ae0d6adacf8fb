/*
 * Gives the proposal operations their shared model check and path, and fixes them to unsigned JSON
 * requests that wait for the reply.
 */
#include "service_plugin/Operations/Http/ModelProposal/OpManageModelProposals.h"

#include "service_plugin/Common/ServiceConstants.h"
#include "service_plugin/Exceptions/ServiceException.h"
#include "service_plugin/Utils/LogSources.h"

namespace kvo {

OpManageModelProposals::OpManageModelProposals(const QString& name, const QString& version, HttpMethod method)
    : HttpOperation(name, version, method, kstr_MIME_JSON, false)
{
}

OpManageModelProposals::~OpManageModelProposals() = default;

void OpManageModelProposals::Initialize(const AccessInfo& access, const ModelInfo& model)
{
    // One bad id is enough: group 4 with model 0 is refused.
    if (model.GetGroupId() < 1 || model.GetModelId() < 1) {
        throw ServiceException(logsrc::OpManageModelProposals, __LINE__, SEC_MISSING_INPUT,
                               tr("No group models are specified.").toStdWString());
    }
    HttpOperation::Initialize(access, true);
    // Set after the base Initialize, as HttpOperation expects; group 4 and model 9 give
    // "/api/account/@me/group/4/model/9/proposal".
    SetPath(QStringLiteral("/api/account/%1/group/%2/model/%3/proposal")
                .arg(kstr_SCOPE_ME)
                .arg(model.GetGroupId())
                .arg(model.GetModelId()));
}

} // namespace kvo
