#pragma once
// The import configuration of one group of raster files imported together as one mosaic:
// as terrain texture (an image draped over the terrain, target class TerrainTextures) or as
// terrain heights (an elevation grid, target class TerrainSurfaces). The source is the files'
// paths joined with ";". Kind GUID "KVO_RASTER_CFG", type name "Raster"; resource sub-folder
// "TerrainTextures" or "TerrainSurfaces". Registered as a kind when the library loads.
//
// Lifetime and threading as DataImportConfig.

#include "core_api/CoreApiExport.h"
#include "core_api/Import/DataImportConfig.h"

#include "YMR_Core/Color.h"

#include <cstdint>
#include <string>
#include <vector>

namespace kvo::api {

struct YMR_COREAPI_EXPORT RasterDataImportConfig : public DataImportConfig
{
    // getType: what the target class makes of the import.
    enum RasterType
    {
        Other = 0,
        Heights = 1,
        Textures = 2,
    };

    static const wchar_t* const PROVIDER_GUID;

    explicit RasterDataImportConfig(const CoreCityModel* model);
    RasterDataImportConfig(const RasterDataImportConfig&) = default;
    RasterDataImportConfig& operator=(const RasterDataImportConfig&) = default;

    const wchar_t* providerGuid() const override { return PROVIDER_GUID; }
    const char* sourceTypeName() const override { return "Raster"; }
    // 89 for heights, 9 otherwise.
    int getGeoLocationCapabilities() const override;
    // Some source file exists.
    bool sourceAvailable() const override;
    bool isFileBased() const override { return true; }
    void getSourceFiles(kvo::IEnumerate<const wchar_t*>& out) const override;
    // The paths joined with ";"; nothing changes when the enumeration yields none.
    void setSourceFiles(kvo::IEnumeration<const wchar_t*>& files) override;

    RasterType getType() const;
    bool isTexture() const { return getType() == Textures; }
    // The band indices to read: heightBand for heights; for textures by colorMode the gray band
    // three times (and alpha for mode 2) or red, green, blue (and alpha for mode 4). A negative
    // colour band gives none; a negative alpha band is left out.
    virtual void getBands(std::vector<unsigned long long>& bands) const;

protected:
    // TerrainSurfaces; then TerrainTextures when the (last) source file has an image extension.
    void potentialTargetClassesImpl(kvo::IEnumerate<const wchar_t*>& out) const override;
    std::shared_ptr<DataImporter> createImporter() const override;
    bool decode(const kvo::Dom& config) override;
    bool decode(const kvo::PropertyBag& bag) override;
    void encode(kvo::Dom& config) const override;
    std::wstring subFolderName() const override;

public:
    bool clipToModelExtent = true;
    int32_t heightBand = 0;
    // NaN: none.
    float noHeightValue;
    // 0 none, 1 gray, 2 gray and alpha, 3 red, green, blue, 4 with alpha.
    int32_t colorMode = 0;
    // 0, 1 and 2 let texture tiles be block-compressed; other values keep them uncompressed.
    int32_t imageClassification = 0;
    int32_t redBand = 0;
    int32_t greenBand = 1;
    int32_t blueBand = 2;
    int32_t grayBand = 0;
    int32_t alphaBand = 3;
    std::vector<std::wstring> bandDescriptions;
    // A colour key for texture reads: pixels of this colour become transparent (alpha 0: none).
    ymr::Color colorMask;
};

} // namespace kvo::api
