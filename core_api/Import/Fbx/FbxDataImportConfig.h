#pragma once
// The import configuration of one 3D model file (FBX and the other formats the mesh library
// reads): the model becomes one city feature whose appearance is the model, converted into
// an ".sff" file in the data source's resource folder. Type name "3D Model", kind GUID
// "KVO_FBX_CFG", resource sub-folder "3D Models". connectionString is the model file's path;
// flags say how the file is read. Registered as a kind when the library loads.
//
// Lifetime and threading as DataImportConfig.

#include "core_api/CoreApiExport.h"
#include "core_api/Import/DataImportConfig.h"

#include "YMR_Core/ModelLoadFlags.h"

namespace kvo::api {

struct YMR_COREAPI_EXPORT FbxDataImportConfig : public DataImportConfig
{
    static const wchar_t* const PROVIDER_GUID;

    explicit FbxDataImportConfig(const CoreCityModel* model);
    FbxDataImportConfig(const FbxDataImportConfig&) = default;
    FbxDataImportConfig& operator=(const FbxDataImportConfig&) = default;

    const wchar_t* providerGuid() const override { return PROVIDER_GUID; }
    const char* sourceTypeName() const override { return "3D Model"; }
    int getGeoLocationCapabilities() const override { return 510; }
    // The model file exists.
    bool sourceAvailable() const override;
    bool isFileBased() const override { return true; }
    void getSourceFiles(kvo::IEnumerate<const wchar_t*>& out) const override;
    // The first path becomes the model file; nothing else changes.
    void setSourceFiles(kvo::IEnumeration<const wchar_t*>& files) override;

protected:
    // The model's classes of the point and feature types (203 to 211, and 213), in schema order.
    void potentialTargetClassesImpl(kvo::IEnumerate<const wchar_t*>& out) const override;
    std::shared_ptr<DataImporter> createImporter() const override;
    bool decode(const kvo::Dom& config) override;
    bool decode(const kvo::PropertyBag& bag) override;
    // "Config" holds exactly the load flags.
    void encode(kvo::Dom& config) const override;
    std::wstring subFolderName() const override { return L"3D Models"; }

public:
    kvo::ModelLoadFlags flags;
};

} // namespace kvo::api
