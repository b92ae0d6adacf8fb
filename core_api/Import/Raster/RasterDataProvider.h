#pragma once
// The provider of raster files: georeferenced images and elevation grids. It opens every file
// with the raster library, groups the rasters that form one mosaic, and makes one raster import
// configuration per group: a height import for a single band deeper than 8 bits, otherwise a
// texture import. Files that cannot be read or are not georeferenced give an ERROR line and a
// message each and no configuration. Type 1, name "Raster", no group; no state.

#include "core_api/CoreApiExport.h"
#include "core_api/Import/IDataProvider.h"

namespace kvo::api {

class YMR_COREAPI_EXPORT RasterDataProvider : public IDataProvider
{
public:
    int getType() const override { return FileFormat; }
    const wchar_t* getName() const override { return L"Raster"; }
    // Both read all files together, so that the tiles of a mosaic become one configuration.
    void filesConnect(CoreCityModel* model, ConfigEnumerator& configs, const std::vector<std::wstring>& files,
                      MessageEnumerator& messages) const override;
    void fileConnect(CoreCityModel* model, ConfigEnumerator& configs, const wchar_t* file,
                     MessageEnumerator& messages) const override;
    void getExtensions(kvo::IEnumerate<const wchar_t*>& out) const override { GetExtensions(out, false); }
    // A file that one of GDAL's raster drivers takes for its own.
    bool recognizes(const wchar_t* file) const override;

    // Pushes the elevation extensions (unless textureOnly), then the image extensions, lower
    // case with their dot, whatever the enumerator answers.
    static void GetExtensions(kvo::IEnumerate<const wchar_t*>& out, bool textureOnly);
    // True when the extension (with its dot, exact case) is an image extension.
    static bool IsTextureExtension(const wchar_t* extension);
};

} // namespace kvo::api
