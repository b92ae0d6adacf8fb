#pragma once
// A model processor that writes what the city generator hands it into one FBX file (its text
// form): a node per feature (named after its class and id) with its generated shapes and its
// own 3D model, and, when the configuration asks for it, a node "Ground" with the visible
// triangles of the ground. Every coordinate is moved by
// minus the configuration's offset.
//
// Nothing is written before finish, which writes the whole file under a temporary name
// beside the target and then renames it, so that a failed export leaves no partial file.
// The configuration must outlive the exporter.

#include "YMR_Fbx/FbxExportConfig.h"
#include "YMR_SmartCity/IModelProcessor.h"

#include <memory>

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
    // Writes the file; false (logged, no file at the target) when there is nothing to write or
    // the file cannot be written. An existing target is replaced only on success.
    bool finish();

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

} // namespace kvo
