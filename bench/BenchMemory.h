#pragma once
// The process's memory as the kernel counts it, for the benchmarks' peak-memory figures.

#include <cstdlib>
#include <fstream>
#include <string>

namespace ymrbench {

// A field of /proc/self/status in MB ("VmRSS", "VmHWM"); 0 when the field is missing.
inline double statusMb(const std::string& field)
{
    std::ifstream in("/proc/self/status");
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind(field + ":", 0) == 0) {
            return std::atof(line.c_str() + field.size() + 1) / 1024.0;
        }
    }
    return 0;
}

// Starts a new peak: the kernel sets VmHWM back to the resident size.
inline void resetPeak()
{
    std::ofstream("/proc/self/clear_refs") << "5";
}

} // namespace ymrbench
