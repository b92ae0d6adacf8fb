#pragma once
// A thread on which the proposal is deleted (true when the delete did not throw); the context is
// the test's, filled before start().

#include "service_plugin/Managers/Model/DeleteProposalContext.h"
#include "service_plugin/UnitTesting/AsyncOperations/UtAsyncThread.h"

namespace kvo {

class YMR_SERVICE_EXPORT UtAsyncDeleteProposal : public UtAsyncThread
{
public:
    DeleteProposalContext m_context{};

protected:
    void run() override;
};

} // namespace kvo
