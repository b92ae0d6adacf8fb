#pragma once
// Runs a model flow on the global thread pool while the calling (GUI) thread waits in the host's
// modal wait under the title, and hands back the flow's result. An exception that escapes the
// flow becomes the result (a ServiceException's code and message; another standard exception
// 0x200 with its text; anything else 0xFFFF), so the GUI thread never sees it.

#include "service_plugin/ServicePluginExport.h"
#include "service_plugin/Utils/ServiceOperationResult.h"

#include <QString>

#include <functional>

namespace kvo {

YMR_SERVICE_EXPORT void runInWorkerAndWait(ServiceOperationResult& result,
                                           const std::function<ServiceOperationResult()>& flow,
                                           const QString& title);

} // namespace kvo
