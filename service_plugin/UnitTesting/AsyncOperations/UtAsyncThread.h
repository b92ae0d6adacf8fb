#pragma once
// A model operation of the service plug-in on a thread of its own, for tests that need two of them
// at once (the model lock tests): the starting code fills m_context before start(), the thread's
// run() calls the operation once and sets m_success, which the starting code reads after wait().
// No failure leaves run(): an exception becomes m_success false and one WARN line with its message.
// m_context must not be touched between start() and the end of wait().

#include "service_plugin/ServicePluginExport.h"

#include <QThread>

#include <functional>

namespace kvo {

class YMR_SERVICE_EXPORT UtAsyncThread : public QThread
{
public:
    UtAsyncThread() = default;

    bool m_success = false;

protected:
    // Runs operation under the catch convention; true when it returned and reported success.
    bool runGuarded(const std::function<bool()>& operation);
};

} // namespace kvo
