#pragma once
// The log sources of the YMR_Raster library, one per source, named after the source it holds: the
// narrow text for the logger, the wide one for wide-text messages and failures. The texts are
// what log readers and tests match, so they stay as they are once released.
#include "YMR_Core/LogSource.h"

namespace kvo::logsrc {

KVO_LOG_SOURCE(GdalRasterData, "YMR_Raster\\GdalRasterData");
KVO_LOG_SOURCE(MultiSourceRasterData, "YMR_Raster\\MultiSourceRasterData");
KVO_LOG_SOURCE(YmrGridRasterData, "YMR_Raster\\YmrGridRasterData");

} // namespace kvo::logsrc
