#pragma once
// A thread on which the model is published (true for result code 0); the context is
// the test's, filled before start().

#include "service_plugin/Managers/Model/PublishContext.h"
#include "service_plugin/UnitTesting/AsyncOperations/UtAsyncThread.h"

namespace kvo {

class YMR_SERVICE_EXPORT UtAsyncPublishModel : public UtAsyncThread
{
public:
    PublishContext m_context{};

protected:
    void run() override;
};

} // namespace kvo
