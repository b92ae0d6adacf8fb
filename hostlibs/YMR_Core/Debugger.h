#pragma once

namespace kvo {

// True when a tracer (debugger) is attached to this process: reads TracerPid of /proc/self/status.
bool IsDebuggerPresent();

} // namespace kvo
