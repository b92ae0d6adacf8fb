#include "core_api/Import/Fbx/FbxDataImporter.h"

#include "core_api/Import/Fbx/FbxDataImportConfig.h"
#include "core_api/Import/Vector/BaseFdoDataImporter.h"
#include "core_api/LogSources.h"

#include "YMR_Core/File.h"
#include "YMR_Core/GeometryBuffer.h"
#include "YMR_Core/Log.h"
#include "YMR_Data/Building.h"
#include "YMR_Data/CityFeature.h"
#include "YMR_Data/ClassType.h"
#include "YMR_Data/Database.h"
#include "YMR_Fbx/FbxMeshCache.h"

namespace kvo::api {

namespace {
kvo::FbxMesh::Vec3f toFloat(const ymr::Vec<3, double>& v)
{
    return kvo::FbxMesh::Vec3f{
        {static_cast<float>(v[0]), static_cast<float>(v[1]), static_cast<float>(v[2])}};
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
    kvo::FbxMeshPtr mesh = kvo::FbxMeshCache::Get(fbxConfig->connectionString);
    if (!mesh) {
        return ymr::BBox3d();
    }
    mesh->setFlags(fbxConfig->flags);
    return mesh->getBounds();
}

bool FbxDataImporter::impl()
{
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
    for (int i = 0; i < 3; ++i) {
        if (box.min[i] > box.max[i]) {
            KVO_LOG_ERROR(logsrc::FbxDataImporter,
                          L"The 3D model " + config->connectionString + L" is empty.");
            return false;
        }
    }

    const int classType = static_cast<int>(config->database->GetClassType(feature.classId()));
    const bool building = classType == static_cast<int>(kvo::ClassType::Building);
    auto geometry = std::make_shared<kvo::GeometryBuffer>();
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
    geoTransform(*geometry);
    BaseFdoDataImporter::OrientPolygons(*geometry);
    feature.setGeometry(geometry);
    if (building) {
        feature.setDouble(kvo::Building::_RoofHeight(), (box.max[2] - box.min[2]) * config->scaling[2]);
    }
    feature.setModelUri(relPath.c_str());
    feature.setValue(kvo::CityFeature::_ModelVisible(), fdo::Value(1));
    feature.setName(fileName.c_str());
    feature.setExternalID(fileName.c_str());
    if (fbxConfig->flags.split) {
        feature.setValue(kvo::CityFeature::_ModelSplit(), fdo::Value(1));
    }
    commit(feature);
    kvo::FbxMeshCache::Clear();
    return true;
}

} // namespace kvo::api
