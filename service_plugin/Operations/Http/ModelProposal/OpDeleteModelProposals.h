#pragma once
// Deletes proposals of a model: DELETE with the proposal objects {"ProposalName", "Sha1",
// "ModificationDate"}.

#include "service_plugin/Operations/Http/ModelProposal/OpManageModelProposals.h"

#include "service_plugin/Common/ModelProposalInfo.h"

namespace kvo {

class YMR_SERVICE_EXPORT OpDeleteModelProposals : public OpManageModelProposals
{
    Q_OBJECT
public:
    OpDeleteModelProposals();
    ~OpDeleteModelProposals() override;

    using OpManageModelProposals::Initialize;
    // An empty list throws 0x101 "No model proposals are specified." before the model is checked.
    void Initialize(const AccessInfo& access, const ModelInfo& model,
                    const QList<ModelProposalInfo>& proposals);

private:
    static const QString CurrentVersion;
};

} // namespace kvo
