#pragma once
// A model processor that writes what the city generator hands it into one FBX file (its text
// form): a node per feature (named after its class and id) with its own 3D model, or its
// generated shape when it has no readable model, and, when the configuration asks for it, a node
// "Ground" with the visible triangles of the ground. Every coordinate is moved by minus the
// configuration's offset.
//
// The file keeps the data's axes (x east, y north, z up) and says so in its global settings,
// with the unit of the coordinate system. A node "Georeference" carries the offset (OffsetX,
// OffsetY, OffsetZ, numbers as text in full precision) and the coordinate system (CoordinateSystem,
// "EPSG:..." where there is an authority code) as its properties, and a side file (SideFilePath) holds the
// same with the system's WKT. Features that draw nothing are counted by class and named in the log.
//
// Nothing is written before finish, which writes the whole file under a temporary name
// beside the target and then renames it, so that a failed export leaves no partial file.
// The configuration must outlive the exporter.

#include "YMR_Fbx/FbxExportConfig.h"
#include "YMR_SmartCity/IModelProcessor.h"

#include <memory>
#include <string>
#include <vector>

namespace kvo {

class FbxExporter : public IModelProcessor
{
public:
    explicit FbxExporter(const FbxExportConfig& config);
    ~FbxExporter() override;
    FbxExporter(const FbxExporter&) = delete;
    FbxExporter& operator=(const FbxExporter&) = delete;

    bool processFeature(const GeneratedFeature& feature) override;
    bool processTerrain(const TinSurfacePtr& ground) override;

    // Number of nodes with shapes so far.
    int nodeCount() const;
    // One line per class of features that drew nothing so far: how many and why.
    std::vector<std::wstring> leftOut() const;
    // The side file of an FBX file: its path with ".json" appended.
    static std::wstring SideFilePath(const std::wstring& target);
    // Writes the file and its side file, and logs the features left out (a warning); false
    // (logged, no file at the target) when there is nothing to write or the files cannot be
    // written. An existing target is replaced only on success.
    bool finish();

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

} // namespace kvo
