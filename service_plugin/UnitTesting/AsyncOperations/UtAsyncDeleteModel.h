#pragma once
// A thread on which the model is deleted (the delete returns nothing: true when it did not throw); the
// context is the test's, filled before start().

#include "service_plugin/Managers/Model/DeleteModelContext.h"
#include "service_plugin/UnitTesting/AsyncOperations/UtAsyncThread.h"

namespace kvo {

class YMR_SERVICE_EXPORT UtAsyncDeleteModel : public UtAsyncThread
{
public:
    DeleteModelContext m_context{};

protected:
    void run() override;
};

} // namespace kvo
