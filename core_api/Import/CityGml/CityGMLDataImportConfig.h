#pragma once
// The import configuration of one table of a CityGML file. The file is converted once per
// level of detail into a model exchange file in the model's temporary data folder, which is
// reused while the CityGML file is not newer; from there on the configuration works like a
// model exchange configuration on that file. connectionString is the CityGML file's path.
// Type name "CityGML", kind GUID "KVO_CITYGML_CFG", resource sub-folder "CityGML".
// Registered as a kind when the library loads.
//
// Any operation that reaches the source may start the conversion. A missing file or a failed
// conversion give no source (srcDb null, sourceAvailable false); the reason is in the log.

#include "core_api/CoreApiExport.h"
#include "core_api/Import/ModelExchange/KvoicDataImportConfig.h"

#include <cstdint>
#include <string>

namespace kvo::api {

struct YMR_COREAPI_EXPORT CityGMLDataImportConfig : public KvoicDataImportConfig
{
    // 0 to 4; any other value (LodMax among them) asks for the highest level each object has.
    enum Lod : int32_t
    {
        Lod0 = 0,
        Lod1 = 1,
        Lod2 = 2,
        Lod3 = 3,
        Lod4 = 4,
        LodMax = 5
    };

    static const wchar_t* const PROVIDER_GUID;

    explicit CityGMLDataImportConfig(const CoreCityModel* model);
    CityGMLDataImportConfig(const CityGMLDataImportConfig&) = default;
    CityGMLDataImportConfig& operator=(const CityGMLDataImportConfig&) = default;

    const wchar_t* providerGuid() const override { return PROVIDER_GUID; }
    const char* sourceTypeName() const override { return "CityGML"; }
    // The converted file (converting when needed); null when there is none.
    fdo::DbHandle srcDb() const override;

    // The connection string of the converted file of cityGmlPath at the level, converting
    // when the CityGML file is newer than an earlier conversion; empty when the file is missing
    // or does not convert (error, when given, receives the reason).
    static std::wstring GetTempQmxDb(const CoreCityModel* model, const std::wstring& cityGmlPath, Lod lod,
                                     std::wstring* error = nullptr);
    // The converted file's path: a folder per CityGML file (files of one name in different
    // folders do not share a conversion), the file's name, the level, ".qmx".
    static std::wstring ConvertedPath(const CoreCityModel* model, const std::wstring& cityGmlPath, Lod lod);
    // What the conversion of the file at the level changed or left out (missing texture
    // images, appearance themes not used, ...), kept beside the converted file so that every
    // connection names it; empty when nothing or not converted.
    static std::vector<std::wstring> ConversionNotes(const CoreCityModel* model,
                                                     const std::wstring& cityGmlPath, Lod lod);

protected:
    // The FDO kind's rule (the model's feature classes and the terrain surfaces).
    void potentialTargetClassesImpl(kvo::IEnumerate<const wchar_t*>& out) const override;
    std::shared_ptr<DataImporter> createImporter() const override;
    bool decode(const kvo::Dom& config) override;
    void encode(kvo::Dom& config) const override;
    std::wstring subFolderName() const override { return L"CityGML"; }

public:
    Lod lod = LodMax;
};

} // namespace kvo::api
