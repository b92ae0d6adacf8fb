#pragma once
// The import configuration of one category of a LandXML file: its TIN surfaces, corridors,
// parcels, pipes, structures or alignments, restricted to a list of element names. Type name
// "LandXML", kind GUID "KVO_LANDXML_CFG", resource sub-folder "LandXML" (the TIN files of the
// surfaces go there). Registered as a kind when the library loads.
//
// The source path is the connection string. Lifetime and threading as DataImportConfig.

#include "core_api/CoreApiExport.h"
#include "core_api/Import/DataImportConfig.h"

#include "YMR_Core/BBox.h"

#include <string>
#include <vector>

namespace kvo::api {

struct YMR_COREAPI_EXPORT LandXmlDataImportConfig : public DataImportConfig
{
    // The categories, the values of sourceType.
    enum SourceType : int32_t
    {
        Surfaces = 0,
        Corridors = 1,
        Parcels = 2,
        Pipes = 3,
        Structures = 4,
        Alignments = 5
    };

    static const wchar_t* PROVIDER_GUID();

    explicit LandXmlDataImportConfig(const CoreCityModel* model);
    LandXmlDataImportConfig(const LandXmlDataImportConfig&) = default;
    LandXmlDataImportConfig& operator=(const LandXmlDataImportConfig&) = default;

    const wchar_t* providerGuid() const override { return PROVIDER_GUID(); }
    const char* sourceTypeName() const override { return "LandXML"; }
    // With no target class: the roads class for corridors and alignments when it is a
    // candidate, else the first candidate.
    void setupDefaults() override;
    int getGeoLocationCapabilities() const override { return 383; }
    bool sourceAvailable() const override;
    bool isFileBased() const override { return true; }
    void getSourceFiles(kvo::IEnumerate<const wchar_t*>& out) const override;
    // Takes the first path; an empty enumeration changes nothing.
    void setSourceFiles(kvo::IEnumeration<const wchar_t*>& files) override;
    // The base's removal; a corridor configuration also removes the terrain surfaces (and
    // their TIN files) that its roadways without alignments brought along.
    void removeFeatures(ymr::BBox2d* affectedArea, uint64_t* removed) override;

protected:
    // The model's classes, in schema order, whose class type the category offers.
    void potentialTargetClassesImpl(kvo::IEnumerate<const wchar_t*>& out) const override;
    std::shared_ptr<DataImporter> createImporter() const override;
    // False when "sourceType" is missing or no number, "style" no string or "sourceIDs" no
    // array; what was read is kept. "srcBBox" is taken when null (empty box) or six numbers.
    bool decode(const kvo::Dom& config) override;
    // The older form: "sourceType", "sourceIdentifiers", "style"; false at the first missing.
    bool decode(const kvo::PropertyBag& bag) override;
    void encode(kvo::Dom& config) const override;
    std::wstring subFolderName() const override { return L"LandXML"; }

public:
    int32_t sourceType = Surfaces;
    // Names of the category's elements to import, in import order.
    std::vector<std::wstring> sourceIDs;
    // The style every imported city feature gets (not the TIN surfaces).
    std::wstring style;
    // Extent of the source, in source coordinates.
    ymr::BBox3d srcBBox;
};

} // namespace kvo::api
