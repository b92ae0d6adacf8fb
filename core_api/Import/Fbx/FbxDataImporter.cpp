/*
 * Converts a model file into an ".sff" file and writes one city feature that refers to it. The
 * conversion runs first because it also yields the bounding box from which the placement matrix,
 * the footprint and the roof height are computed. The footprint is transformed point by point,
 * whereas the model gets a single matrix that undoes what the ".sff" holds and then applies the
 * same transformation. A change in how ConvertToSff sets up the mesh therefore needs its
 * counterpart in modelPlacement.
 */
#include "core_api/Import/Fbx/FbxDataImporter.h"

#include "core_api/Import/Fbx/FbxDataImportConfig.h"
#include "core_api/Import/Vector/BaseFdoDataImporter.h"
#include "core_api/LogSources.h"

#include "YMR_Core/File.h"
#include "YMR_Core/GeometryBuffer.h"
#include "YMR_Core/LocalAffine.h"
#include "YMR_Core/Log.h"
#include "YMR_Data/Building.h"
#include "YMR_Data/CityFeature.h"
#include "YMR_Data/ClassType.h"
#include "YMR_Data/Database.h"
#include "YMR_Fbx/FbxMeshCache.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace kvo::api {

namespace {
// Narrowing to float costs digits: near 500000 neighbouring floats are 0.03125 apart, so large
// offsets lose their fine part here.
kvo::FbxMesh::Vec3f toFloat(const ymr::Vec<3, double>& v)
{
    return kvo::FbxMesh::Vec3f{
        {static_cast<float>(v[0]), static_cast<float>(v[1]), static_cast<float>(v[2])}};
}

using Rotation = std::array<std::array<double, 3>, 3>;

// The turn the ".sff" writer gives the model: about x, then y, then z (degrees).
Rotation sffRotation(const ymr::Vec<3, double>& degrees)
{
    // Has to agree with the turn in the written file, since modelPlacement inverts this matrix to
    // cancel it. For degrees (0, 0, 90) the rows are (0, -1, 0), (1, 0, 0) and (0, 0, 1), which
    // takes the x axis to the y axis.
    const double k = std::acos(-1.0) / 180.0;
    const double cx = std::cos(degrees[0] * k), sx = std::sin(degrees[0] * k);
    const double cy = std::cos(degrees[1] * k), sy = std::sin(degrees[1] * k);
    const double cz = std::cos(degrees[2] * k), sz = std::sin(degrees[2] * k);
    // Rz * Ry * Rx
    return Rotation{{{cz * cy, cz * sy * sx - sz * cx, cz * sy * cx + sz * sx},
                     {sz * cy, sz * sy * sx + cz * cx, sz * sy * cx - cz * sx},
                     {-sy, cy * sx, cy * cx}}};
}

// The point of the ".sff" anchor in the model file's coordinates (after the flags).
ymr::Vec<3, double> sffAnchor(int anchorType, const ymr::BBox3d& box)
{
    // For a box from (0, 0, 2) to (10, 4, 8), type 1 gives (5, 2, 2), type 2 gives (5, 2, 5) and
    // type 3 gives (0, 0, 2). Other types anchor at the file's origin. The placement of local
    // sources picks its anchor by the same cases, so the two must change together.
    const double cx = (box.min[0] + box.max[0]) / 2, cy = (box.min[1] + box.max[1]) / 2;
    switch (anchorType) {
    case 1:
        return {{cx, cy, box.min[2]}};
    case 2:
        return {{cx, cy, (box.min[2] + box.max[2]) / 2}};
    case 3:
        return box.min;
    default:
        return {{0, 0, 0}};
    }
}
} // namespace

FbxDataImporter::FbxDataImporter(const FbxDataImportConfig* config_)
    : DataImporter(config_), fbxConfig(config_)
{
}

bool FbxDataImporter::ConvertToSff(const wchar_t* sffPath, const wchar_t* modelPath,
                                   const SffConversionConfig& settings, ymr::BBox3d* box,
                                   kvo::RGXDevice* device)
{
    kvo::FbxMeshPtr mesh = kvo::FbxMeshCache::Get(modelPath ? modelPath : L"", device);
    if (!mesh) {
        return false;
    }
    // The flags come before the bounds and the other settings after them, so box is in the file's
    // coordinates as the flags leave them. modelPlacement relies on that.
    mesh->setFlags(settings.flags);
    if (box) {
        *box = mesh->getBounds();
    }
    mesh->setAnchorType(settings.anchorType);
    mesh->setTranslation(toFloat(settings.translation));
    mesh->setRotation(toFloat(settings.rotation));
    mesh->setScaling(toFloat(settings.scaling));
    return mesh->createSffFile(sffPath ? sffPath : L"", settings.createSffFlag, false);
}

ymr::BBox3d FbxDataImporter::srcExtent() const
{
    // Supplies the box for the placement's anchor. The flags are set as in ConvertToSff, so both
    // work from the same extent; a model that does not load gives a default box, which the
    // placement tests for emptiness.
    kvo::FbxMeshPtr mesh = kvo::FbxMeshCache::Get(fbxConfig->connectionString);
    if (!mesh) {
        return ymr::BBox3d();
    }
    mesh->setFlags(fbxConfig->flags);
    return mesh->getBounds();
}

bool FbxDataImporter::modelPlacement(const SffConversionConfig& settings, const ymr::BBox3d& box,
                                     ymr::Mat4d& place) const
{
    const ymr::Vec<3, double>& s = settings.scaling;
    // Tested first because the inverse map below divides by the scale. Negative factors pass.
    if (s[0] == 0 || s[1] == 0 || s[2] == 0) {
        fail(L"The 3D model " + config->connectionString + L" is scaled by 0 on an axis; it would be flat.");
        return false;
    }
    // The ".sff" holds q = R S (p - anchor) + t of each file point p. The model's place maps
    // q back to p, then through the placement and the change of system that the footprint takes.
    const Rotation r =
        sffRotation(settings.createSffFlag ? settings.rotation : ymr::Vec<3, double>{{0, 0, 0}});
    // When createSffFlag is off, turn, anchor, shift and scale are all neutral, so both maps below
    // leave a point unchanged and only the placement remains.
    const ymr::Vec<3, double> anchor =
        settings.createSffFlag ? sffAnchor(settings.anchorType, box) : ymr::Vec<3, double>{{0, 0, 0}};
    const ymr::Vec<3, double> t =
        settings.createSffFlag ? settings.translation : ymr::Vec<3, double>{{0, 0, 0}};
    const ymr::Vec<3, double> scale = settings.createSffFlag ? s : ymr::Vec<3, double>{{1, 1, 1}};
    // With anchor (5, 2, 2), scale 2 and no turn or shift, the point (10, 4, 8) becomes (10, 4,
    // 12).
    const auto fileToSff = [&](const ymr::Vec<3, double>& p) {
        ymr::Vec<3, double> q;
        for (int row = 0; row < 3; ++row) {
            q[row] = t[row];
            for (int k = 0; k < 3; ++k) {
                q[row] += r[row][k] * (p[k] - anchor[k]) * scale[k];
            }
        }
        return q;
    };
    // Undoes fileToSff in reverse order: shift, turn, scale, anchor. The placement of a local
    // source applies the configured scale and turn itself, so leaving them in would apply them
    // twice. Without a tf the result stays in file coordinates; a failing tf makes the map fail.
    const kvo::PointMap sffToModel = [&](double& x, double& y, double& z) {
        const double q[3] = {x - t[0], y - t[1], z - t[2]};
        double p[3];
        for (int k = 0; k < 3; ++k) {
            // R is orthogonal: its inverse is its transpose.
            p[k] = (r[0][k] * q[0] + r[1][k] * q[1] + r[2][k] * q[2]) / scale[k] + anchor[k];
        }
        x = p[0], y = p[1], z = p[2];
        return !tf || tf->apply(x, y, z);
    };
    ymr::Vec<3, double> centre;
    double size = 0;
    for (int k = 0; k < 3; ++k) {
        centre[k] = (box.min[k] + box.max[k]) / 2;
        size = std::max(size, box.max[k] - box.min[k]);
    }
    // The map is sampled in ".sff" coordinates, so the centre of the file's box is carried there
    // first.
    const ymr::Vec<3, double> at = fileToSff(centre);
    const double atArray[3] = {at[0], at[1], at[2]};
    // Sampled over the model's own size, so that the map matches it best where the model lies.
    const double step =
        size > 0 ? size / 2 : 1e-6 * std::max({1.0, std::fabs(at[0]), std::fabs(at[1]), std::fabs(at[2])});
    if (!kvo::LocalAffine(sffToModel, atArray, step, place)) {
        fail(L"The 3D model " + config->connectionString +
             L" does not transform into the model's coordinate system at its place.");
        return false;
    }
    return true;
}

bool FbxDataImporter::impl()
{
    // The target class is checked before anything is converted, so a wrong class name leaves no
    // ".sff" file behind.
    kvo::CityFeature feature(config->database, config->targetClassName);
    if (!feature.isValid()) {
        KVO_LOG_ERROR(logsrc::FbxDataImporter,
                      L"The target class '" + config->targetClassName + L"' does not exist.");
        return false;
    }
    const std::wstring fileName = kvo::File::BaseName(config->connectionString) + L".sff";
    std::wstring relPath, absPath;
    internalResourceName(fileName, relPath, absPath);
    if (absPath.empty()) {
        return false;
    }

    // The translation is left at its default: the position reaches the model through the matrix in
    // place, not through the file.
    SffConversionConfig settings;
    settings.flags = fbxConfig->flags;
    settings.anchorType = config->anchorType;
    settings.rotation = config->rotation;
    settings.scaling = config->scaling;
    ymr::BBox3d box;
    if (!ConvertToSff(absPath.c_str(), config->connectionString.c_str(), settings, &box, nullptr)) {
        KVO_LOG_ERROR(logsrc::FbxDataImporter,
                      L"The 3D model " + config->connectionString + L" could not be converted.");
        return false;
    }
    // Minimum above maximum on an axis marks a box without points. Equal values pass, so a flat
    // model is accepted.
    for (int i = 0; i < 3; ++i) {
        if (box.min[i] > box.max[i]) {
            KVO_LOG_ERROR(logsrc::FbxDataImporter,
                          L"The 3D model " + config->connectionString + L" is empty.");
            return false;
        }
    }

    // Computed before the feature is filled, so a model that cannot be placed is not committed.
    ymr::Mat4d place;
    if (!modelPlacement(settings, box, place)) {
        return false;
    }

    const int classType = static_cast<int>(config->database->GetClassType(feature.classId()));
    const bool building = classType == static_cast<int>(kvo::ClassType::Building);
    auto geometry = std::make_shared<kvo::GeometryBuffer>();
    // Buildings and split models get the base rectangle of the box as footprint, others a point at
    // the centre of the base. The ring repeats its first corner to close: a box of 10 by 4 at the
    // origin gives (0,0), (0,4), (10,4), (10,0), (0,0).
    if (building || fbxConfig->flags.split) {
        const double z = box.min[2];
        geometry->setType(kvo::GeometryBuffer::Type::Polygon, true);
        geometry->addPart({{box.min[0], box.min[1], z},
                           {box.min[0], box.max[1], z},
                           {box.max[0], box.max[1], z},
                           {box.max[0], box.min[1], z},
                           {box.min[0], box.min[1], z}});
    } else {
        geometry->setType(kvo::GeometryBuffer::Type::Point, true);
        geometry->addPart({{(box.min[0] + box.max[0]) / 2, (box.min[1] + box.max[1]) / 2, box.min[2]}});
    }
    // Up to here the geometry is in file coordinates. A mirroring transformation reverses the
    // direction of a ring, so the polygons are oriented only afterwards.
    geoTransform(*geometry);
    BaseFdoDataImporter::OrientPolygons(*geometry);
    feature.setGeometry(geometry);
    if (building) {
        // A box from z 2 to 8 with a vertical scale of 2 gives a roof height of 12.
        feature.setDouble(kvo::Building::_RoofHeight(), (box.max[2] - box.min[2]) * config->scaling[2]);
    }
    // The feature keeps the relative path; the absolute one served only to write the file.
    feature.setModelUri(relPath.c_str());
    feature.setMat4d(kvo::CityFeature::_ModelTransform(), place);
    feature.setValue(kvo::CityFeature::_ModelVisible(), fdo::Value(1));
    feature.setName(fileName.c_str());
    feature.setExternalID(fileName.c_str());
    if (fbxConfig->flags.split) {
        feature.setValue(kvo::CityFeature::_ModelSplit(), fdo::Value(1));
    }
    // Comes after all attributes are set. The cached mesh has had its last use by then and can be
    // released.
    commit(feature);
    kvo::FbxMeshCache::Clear();
    return true;
}

} // namespace kvo::api
