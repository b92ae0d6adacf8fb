#pragma once
// A step of the scenario pipeline (a publish, a preview) run on a worker behind the host's wait.
// An exception that left the step would pass through the wait into the GUI thread and end the
// host: it ends the step as failed instead, logged with its text under source. The ERROR lines the
// step logged on the worker come back as why, for the box that tells the user what went wrong.

#include "scenario_plugin/Core/WorkerWait.h"

#include "YMR_Core/Log.h"
#include "YMR_Core/LogSource.h"
#include "YMR_Core/LogTrap.h"

#include <exception>
#include <functional>
#include <string>

namespace kvo {

// threw (when given) says whether the step ended by an exception.
template <typename Result>
Result runGuardedStep(const std::function<Result()>& step, Result failed, const LogSource& source,
                      int waitFlags, const QString& waitTitle, std::wstring& why, bool* threw = nullptr)
{
    bool escaped = false;
    const Result result = runInWorkerAndWait<Result>(
        [&]() -> Result {
            const log::LogTrap trap;
            Result done = failed;
            try {
                done = step();
            } catch (const std::exception& e) {
                KVO_LOG_ERROR(source, std::string("The scenario package failed: ") + e.what());
                escaped = true;
            } catch (...) {
                KVO_LOG_ERROR(source, L"The scenario package failed: an unclassified exception occurred.");
                escaped = true;
            }
            why = trap.text(L"\n");
            return escaped ? failed : done;
        },
        waitFlags, true, waitTitle);
    if (threw) {
        *threw = escaped;
    }
    return result;
}

} // namespace kvo
