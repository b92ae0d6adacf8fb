/*
 * Turns a model file's path into one import configuration and hands it on once it is complete.
 * Fixed defaults and the model's user system go in first, then the up axis the file states, then
 * the values of a placement file, so the later source wins.
 */
#include "core_api/Import/Fbx/FbxDataProvider.h"

#include "core_api/Data/CoreCityModel.h"
#include "core_api/Import/Fbx/FbxDataImportConfig.h"
#include "core_api/Logger/UXRWaypoint.h"

#include "YMR_Core/File.h"
#include "YMR_Core/PosFile.h"
#include "YMR_Core/StringUtils.h"
#include "YMR_Fbx/FbxMesh.h"
#include "YMR_Fbx/FbxMeshCache.h"

namespace kvo::api {

void FbxDataProvider::fileConnect(CoreCityModel* model, ConfigEnumerator& configs, const wchar_t* file,
                                  MessageEnumerator&) const
{
    const std::wstring path = file ? file : L"";
    auto config = std::make_shared<FbxDataImportConfig>(model);
    config->connectionString = path;
    config->name = kvo::File::BaseName(path);
    config->sourceCoordSys = L"XY-M";
    if (model) {
        if (const kvo::SRSCoordSysPtr user = model->getUserCS()) {
            config->posCoordSys = user->GetCode();
        }
    }
    // Formats that state their up axis (FBX settings, glTF) are read the way they say; others
    // keep Y up unless the user says otherwise.
    const std::wstring ext = kvo::StringUtils::ToLower(kvo::File::ExtensionName(path));
    // The mesh comes through the cache. If it cannot be had or states no axis, the default up axis
    // stays and the configuration is still made.
    if (ext == L"fbx" || ext == L"gltf" || ext == L"glb") {
        int32_t up = 0;
        if (const kvo::FbxMeshPtr mesh = kvo::FbxMeshCache::Get(path); mesh && mesh->fileUpAxis(up)) {
            config->flags.upAxis = up;
        }
    }
    kvo::PosFile pos;
    // Loading into a local leaves the configuration untouched on failure. On success the file's
    // coordinate system replaces the "XY-M" set above.
    if (kvo::PosFile::Load(kvo::File::ReplaceExtensionName(path, L".pos"), pos)) {
        config->offset = pos.offset;
        config->sourceCoordSys = pos.coordSys;
        config->rotation = pos.rotation;
        config->scaling = pos.scale;
    }
    configs(config);
    IDataProvider::LogFileConnect(path.c_str(), kvo::UXRWaypoint());
}

void FbxDataProvider::getExtensions(kvo::IEnumerate<const wchar_t*>& out) const
{
    kvo::FbxMesh::GetExtensions(out);
}

} // namespace kvo::api
