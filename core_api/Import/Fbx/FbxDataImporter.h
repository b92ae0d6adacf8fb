#pragma once
// Imports one 3D model file as one city feature: the model is converted into an ".sff" file
// in the data source's resource folder, and the feature gets the footprint rectangle of the
// model's box (buildings, or a split model) or the centre point of its base (other classes),
// placed by the configuration, with a link to the converted model and the matrix that places
// it (ModelTransform: from ".sff" into model coordinates). A building also gets its
// roof height (the model's height times the z scaling).
//
// Failures: a model the mesh library cannot read (logged with the reason), an ".sff" that
// cannot be written, or an empty model make impl false: nothing is written and the data
// source's earlier feature stays.

#include "core_api/CoreApiExport.h"
#include "core_api/Import/DataImporter.h"

#include "YMR_Core/BBox.h"
#include "YMR_Core/Mat.h"
#include "YMR_Core/ModelLoadFlags.h"

#include <string>

namespace kvo {
class RGXDevice;
using AnchorType = int32_t;
} // namespace kvo

namespace kvo::api {

struct FbxDataImportConfig;

class YMR_COREAPI_EXPORT FbxDataImporter : public DataImporter
{
public:
    // What ConvertToSff needs: how to read the model and how to place it in the ".sff".
    struct SffConversionConfig
    {
        kvo::ModelLoadFlags flags;
        kvo::AnchorType anchorType = 0;
        ymr::Vec<3, double> translation{{0.0, 0.0, 0.0}};
        ymr::Vec<3, double> rotation{{0.0, 0.0, 0.0}};
        ymr::Vec<3, double> scaling{{1.0, 1.0, 1.0}};
        // Whether the anchor, translation, rotation and scaling are applied to the vertices.
        bool createSffFlag = true;
    };

    explicit FbxDataImporter(const FbxDataImportConfig* config);
    FbxDataImporter(const FbxDataImporter&) = default;
    FbxDataImporter& operator=(const FbxDataImporter&) = default;

    // Converts the model file into an ".sff" file (its textures beside it); box, when given,
    // receives the model's box after the flags. False when the model cannot be read (logged by
    // the mesh cache) or the file cannot be written.
    static bool ConvertToSff(const wchar_t* sffPath, const wchar_t* modelPath,
                             const SffConversionConfig& settings, ymr::BBox3d* box, kvo::RGXDevice* device);

    // The model's box after the configuration's flags; empty when it cannot be read.
    ymr::BBox3d srcExtent() const override;

protected:
    bool impl() override;
    // Where the ".sff" written with settings from a model of that box lies in the model: the
    // matrix from ".sff" coordinates into model coordinates (the feature's ModelTransform), the
    // same placement and change of system that its footprint takes. False (and the run fails)
    // when it cannot be made.
    bool modelPlacement(const SffConversionConfig& settings, const ymr::BBox3d& box, ymr::Mat4d& place) const;

public:
    const FbxDataImportConfig* fbxConfig;
};

} // namespace kvo::api
