/*
 * Opens a raster by handing its path, converted to UTF-8, to the GDAL-backed class.
 */
#include "YMR_Raster/IRasterData.h"

#include "YMR_Core/StringUtils.h"
#include "YMR_Raster/GdalRasterData.h"

namespace kvo {

std::shared_ptr<IRasterData> IRasterData::Open(const std::wstring& path, std::wstring* reason)
{
    return GdalRasterData::Open(W2U(path), {path}, reason);
}

} // namespace kvo
