/*
 * Scans the process status for its tracer's id; an unreadable file or missing line counts as no
 * debugger.
 */
#include "YMR_Core/Debugger.h"

#include <fstream>
#include <string>

namespace kvo {

bool IsDebuggerPresent()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("TracerPid:", 0) == 0) {
            return std::stol(line.substr(10)) != 0;
        }
    }
    return false;
}

} // namespace kvo
