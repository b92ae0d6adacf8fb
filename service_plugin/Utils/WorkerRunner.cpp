/*
 * Carries a flow's result, or the failure captured from it, from the worker back to the waiting
 * caller.
 */
#include "service_plugin/Utils/WorkerRunner.h"

#include "service_plugin/Exceptions/ServiceException.h"
#include "service_plugin/Utils/LogSources.h"

#include "YMR_Framework/Async.h"

namespace kvo {

void runInWorkerAndWait(ServiceOperationResult& result, const std::function<ServiceOperationResult()>& flow,
                        const QString& title)
{
    ServiceOperationResult outcome;
    // The lambda holds references to locals and to the caller's flow, which is valid only because
    // Watch waits for it to end. The caller's result is written after that.
    Async::Watch(
        [&outcome, &flow] {
            try {
                outcome = flow();
            } catch (...) {
                const std::shared_ptr<ServiceException> failure =
                    ServiceException::Capture(logsrc::WorkerRunner, __LINE__);
                outcome.code = failure->GetErrorCode();
                outcome.message = QString::fromStdWString(failure->message());
            }
        },
        title);
    result = outcome;
}

} // namespace kvo
