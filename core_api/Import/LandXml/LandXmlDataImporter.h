#pragma once
// Imports the elements of one category of a LandXML file, restricted to the configuration's
// names, in their order: TIN surfaces become terrain surfaces with a TIN file each in the data
// source's resource folder, corridors and alignments centre lines, parcels coverages,
// structures pipe connectors, pipes pipelines. Re-importing updates the rows with the same
// external ids.
//
// The run fails, and changes nothing, when the file cannot be read (the reason is logged) or
// when any listed element cannot be imported (each is logged with its name and reason); a
// cancel changes nothing either. A listed name the file lacks is passed over.
//
// Made by LandXmlDataImportConfig::createImporter; the configuration must outlive it.

#include "core_api/CoreApiExport.h"
#include "core_api/Import/DataImporter.h"

#include "YMR_Core/Units.h"
#include "YMR_Data/LandXML/LandXMLParser.h"

#include <memory>
#include <set>
#include <string>

namespace kvo {
class CityFeature;
class Coverage;
class PipeConnector;
class Pipeline;
class TerrainSurface;
} // namespace kvo

namespace kvo::api {

struct LandXmlDataImportConfig;

class YMR_COREAPI_EXPORT LandXmlDataImporter : public DataImporter
{
public:
    explicit LandXmlDataImporter(const LandXmlDataImportConfig* config);

    // The configuration's source extent.
    ymr::BBox3d srcExtent() const override;

protected:
    bool impl() override;

private:
    template <class T> void importElements(const kvo::LandXMLParser::MapPtr<T>& elements);
    void import(const LX::Surface* surface);
    void import(const LX::Roadway* roadway);
    void import(const LX::Alignment* alignment);
    void import(const LX::Parcel* parcel);
    void import(const LX::Struct* structure);
    void import(const LX::Pipe* pipe);
    void insertCenterLineIntoDB(const LX::Alignment* alignment, const kvo::GeometryBufferPtr& geometry);
    void insertIntoCityDB(const LX::Struct* structure, const std::wstring& prefix);
    void insertIntoCityDB(const LX::Pipe* pipe, const std::wstring& prefix);
    // Brings geometry into model coordinates; throws when a point cannot be carried there.
    void toModel(kvo::GeometryBuffer& geometry, const std::wstring& element) const;
    // The TIN file name of a surface: its name when that is a plain file name, else the name
    // with the characters a file name cannot hold replaced; unique within the run.
    std::wstring tinFileName(const std::wstring& surfaceName);
    // Surfaces that a corridor brings along replace the ones its earlier import brought.
    void dropEarlierCorridorSurfaces();

public:
    const LandXmlDataImportConfig* lxConfig;
    std::shared_ptr<kvo::LandXMLParser> parser;
    std::shared_ptr<kvo::Coverage> coverageRow;
    std::shared_ptr<kvo::TerrainSurface> surfaceRow;
    std::shared_ptr<kvo::CityFeature> featureRow;
    std::shared_ptr<kvo::PipeConnector> connectorRow;
    std::shared_ptr<kvo::Pipeline> pipelineRow;
    kvo::Unit sourceUnits = kvo::Unit::Meter;
    kvo::Unit diameterUnits = kvo::Unit::Millimeter;

private:
    std::set<std::wstring> m_tinFiles;         // lower case, for file systems that ignore case
    std::set<std::wstring> m_centreLines;      // alignments written by this run
    std::set<std::wstring> m_corridorSurfaces; // surfaces a corridor run wrote
    bool m_droppedCorridorSurfaces = false;
};

} // namespace kvo::api
