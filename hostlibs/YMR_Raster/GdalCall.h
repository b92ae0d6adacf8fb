#pragma once
// The frame of every GDAL call of this library, on the calling thread: no network access (a
// file that names a URL fails to read), and GDAL's messages kept for the log instead of going
// to the standard error stream. Objects live on the stack of one thread.

#include "FdoBridge/OgrSandbox.h"

#include <cstdint>
#include <string>

namespace kvo {

class GdalCall
{
public:
    // Registers GDAL's formats once and bounds its block cache (unless the user set it).
    GdalCall();
    ~GdalCall();
    GdalCall(const GdalCall&) = delete;
    GdalCall& operator=(const GdalCall&) = delete;

    // GDAL's last message on this thread, or a text that says it gave none.
    static std::wstring LastMessage();

private:
    fdo::OgrSandbox m_sandbox;
};

// Bounds GDAL's block cache, which the whole process shares, to at most bytes while an object
// lives (a smaller bound already set stays); the last one alive puts the bound before the first
// back. For work that reads each block once, where a large cache only fills up with blocks that
// are never read again.
class GdalCacheLimit
{
public:
    explicit GdalCacheLimit(int64_t bytes);
    ~GdalCacheLimit();
    GdalCacheLimit(const GdalCacheLimit&) = delete;
    GdalCacheLimit& operator=(const GdalCacheLimit&) = delete;
};

} // namespace kvo
