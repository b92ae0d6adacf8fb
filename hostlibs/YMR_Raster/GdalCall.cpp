#include "YMR_Raster/GdalCall.h"

#include "YMR_Core/StringUtils.h"

#include <cpl_conv.h>
#include <cpl_error.h>
#include <gdal.h>

#include <mutex>

namespace kvo {

GdalCall::GdalCall() : m_sandbox(false)
{
    static std::once_flag once;
    std::call_once(once, [] {
        GDALAllRegister();
        // Tiles are read once each: a block cache as large as GDAL's default (a share of the
        // machine's memory) would only end up holding the image. Enough for a few rows of blocks.
        if (!CPLGetConfigOption("GDAL_CACHEMAX", nullptr)) {
            GDALSetCacheMax64(GIntBig(64) << 20);
        }
    });
    CPLPushErrorHandler(CPLQuietErrorHandler);
    CPLErrorReset();
}

GdalCall::~GdalCall()
{
    CPLPopErrorHandler();
}

namespace {

std::mutex cacheLimitMutex;
int cacheLimits = 0;
GIntBig cacheBefore = 0;

} // namespace

GdalCacheLimit::GdalCacheLimit(int64_t bytes)
{
    const GdalCall registered; // GDAL's own bound is set first, so that it does not come later
    const std::lock_guard<std::mutex> lock(cacheLimitMutex);
    const GIntBig now = GDALGetCacheMax64();
    if (cacheLimits++ == 0) {
        cacheBefore = now;
    }
    if (bytes < now) {
        GDALSetCacheMax64(bytes);
    }
}

GdalCacheLimit::~GdalCacheLimit()
{
    const std::lock_guard<std::mutex> lock(cacheLimitMutex);
    if (--cacheLimits == 0) {
        GDALSetCacheMax64(cacheBefore);
    }
}

std::wstring GdalCall::LastMessage()
{
    const char* text = CPLGetLastErrorMsg();
    return text && *text ? U2W(text) : std::wstring(L"GDAL gave no reason");
}

} // namespace kvo
