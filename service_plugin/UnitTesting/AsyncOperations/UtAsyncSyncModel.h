#pragma once
// A thread on which the model is synchronised (true for result code 0); the context is
// the test's, filled before start().

#include "service_plugin/Managers/Model/SynchronizeContext.h"
#include "service_plugin/UnitTesting/AsyncOperations/UtAsyncThread.h"

namespace kvo {

class YMR_SERVICE_EXPORT UtAsyncSyncModel : public UtAsyncThread
{
public:
    SynchronizeContext m_context{};

protected:
    void run() override;
};

} // namespace kvo
