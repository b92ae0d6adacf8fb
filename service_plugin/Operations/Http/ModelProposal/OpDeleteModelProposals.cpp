/*
 * Builds the delete request for a list of proposals: the list is checked first, then the base
 * checks the model and sets the path, and last the list is added as JSON post data.
 */
#include "service_plugin/Operations/Http/ModelProposal/OpDeleteModelProposals.h"

#include "service_plugin/Common/JsonUtil.h"
#include "service_plugin/Common/ServiceConstants.h"
#include "service_plugin/Exceptions/ServiceException.h"
#include "service_plugin/Utils/LogSources.h"

namespace kvo {

const QString OpDeleteModelProposals::CurrentVersion = QStringLiteral("2.0.0");

OpDeleteModelProposals::OpDeleteModelProposals()
    : OpManageModelProposals(QStringLiteral("deletemodelproposals"), CurrentVersion, DELETE)
{
}

OpDeleteModelProposals::~OpDeleteModelProposals() = default;

void OpDeleteModelProposals::Initialize(const AccessInfo& access, const ModelInfo& model,
                                        const QList<ModelProposalInfo>& proposals)
{
    // Checked before the base call, so a refused list leaves the operation's earlier path and
    // state untouched.
    if (proposals.isEmpty()) {
        throw ServiceException(logsrc::OpDeleteModelProposals, __LINE__, SEC_MISSING_INPUT,
                               tr("No model proposals are specified.").toStdWString());
    }
    // Can throw for a bad model id, in which case no post data is added.
    OpManageModelProposals::Initialize(access, model);
    QString body;
    JsonUtil::ToJson(proposals, body);
    AddPostData(body);
}

} // namespace kvo
