#pragma once
// Lists the proposals of a model: POST without body; they land in the result, which every Reset
// empties.

#include "service_plugin/Operations/Http/ModelProposal/OpManageModelProposals.h"

#include "service_plugin/Common/ModelProposalInfo.h"

namespace kvo {

class YMR_SERVICE_EXPORT OpListModelProposals : public OpManageModelProposals
{
    Q_OBJECT
public:
    OpListModelProposals();
    ~OpListModelProposals() override;

    void Reset() override;
    const QList<ModelProposalInfo>& GetProposals() const { return m_proposals; }

protected:
    void ParseReplyData(QNetworkReply* reply) override;

private:
    static const QString CurrentVersion;
    QList<ModelProposalInfo> m_proposals;
};

} // namespace kvo
