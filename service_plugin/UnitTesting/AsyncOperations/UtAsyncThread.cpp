/*
 * Turns an operation that may throw into a plain bool, because an exception that escaped a
 * thread's run() would end the whole process.
 */
#include "service_plugin/UnitTesting/AsyncOperations/UtAsyncThread.h"

#include "service_plugin/Exceptions/ServiceException.h"
#include "service_plugin/Utils/LogSources.h"

#include "YMR_Core/Log.h"

namespace kvo {

bool UtAsyncThread::runGuarded(const std::function<bool()>& operation)
{
    try {
        return operation();
    } catch (...) {
        const auto e = ServiceException::Capture(logsrc::UtAsyncOperation, __LINE__);
        KVO_LOG_WARN(logsrc::UtAsyncOperation, e->message());
        return false;
    }
}

} // namespace kvo
