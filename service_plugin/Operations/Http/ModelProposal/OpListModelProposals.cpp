/*
 * Fetches a model's proposals and converts the accepted JSON reply into a typed list.
 */
#include "service_plugin/Operations/Http/ModelProposal/OpListModelProposals.h"

#include "service_plugin/Common/JsonUtil.h"
#include "service_plugin/Common/ServiceConstants.h"

namespace kvo {

const QString OpListModelProposals::CurrentVersion = QStringLiteral("2.0.0");

OpListModelProposals::OpListModelProposals()
    : OpManageModelProposals(QStringLiteral("listmodelproposals"), CurrentVersion, POST)
{
}

OpListModelProposals::~OpListModelProposals() = default;

void OpListModelProposals::Reset()
{
    OpManageModelProposals::Reset();
    // Keeps a reused operation from showing the proposals of its previous model.
    m_proposals.clear();
}

void OpListModelProposals::ParseReplyData(QNetworkReply* reply)
{
    // Throws on a failed reply, so the conversion below sees only accepted data.
    OpManageModelProposals::ParseReplyData(reply);
    JsonUtil::FromJson(GetReplyJson(), m_proposals);
}

} // namespace kvo
