#pragma once
// The log sources of the YMR_Visualization library, one per source, named after the source it
// holds. The texts are what log readers and tests match, so they stay as they are once released.
#include "YMR_Core/LogSource.h"

namespace kvo::logsrc {

KVO_LOG_SOURCE(TileData2SFF, "YMR_Visualization\\TileData2SFF");
KVO_LOG_SOURCE(TerrainLODUtil, "YMR_Visualization\\TerrainLODUtil");

} // namespace kvo::logsrc
