#pragma once
// A thread on which the model is downloaded (true for result code 0); the context is
// the test's, filled before start().

#include "service_plugin/Managers/Model/DownloadContext.h"
#include "service_plugin/UnitTesting/AsyncOperations/UtAsyncThread.h"

namespace kvo {

class YMR_SERVICE_EXPORT UtAsyncDownloadModel : public UtAsyncThread
{
public:
    DownloadContext m_context{};

protected:
    void run() override;
};

} // namespace kvo
