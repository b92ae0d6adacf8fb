#pragma once
// The working record of one synchronisation of a model's terrain textures: where the model is
// (filled by the caller), what exists in the three places (filled by
// ModelRasterManager::GetModelRasterInformation) and what to move (filled by
// CompareModelRasterFolders).

#include "service_plugin/Common/AccessInfo.h"
#include "service_plugin/Common/ModelInfo.h"
#include "service_plugin/Common/ModelResourceInfo.h"
#include "service_plugin/Operations/Http/Raster/RasterOperation.h"

#include <QFileInfo>
#include <QList>
#include <QMap>
#include <QStringList>

namespace kvo {

class Database;
class GitRepo;

struct ModelRasterView
{
    AccessInfo Access;
    ModelInfo Model;
    // The model's files folder followed by "Resources/TerrainTextures/", ending with "/".
    QString RasterFolder;
    Database* ModelDatabase = nullptr;
    GitRepo* ModelRepository = nullptr;

    // Folder names the model's data sources use.
    QStringList ValidFolders;
    // Those of them that height or contour sources use: their files live beside the terrain
    // surfaces, not under RasterFolder, so their absence there is no missing resource.
    QStringList HeightFolders;
    // The service's records by ResourceName.
    QMap<QString, ModelResourceInfo> RemoteFolders;
    // The local sub-folders of RasterFolder by name.
    QMap<QString, QFileInfo> LocalFolders;

    QMap<QString, QList<QFileInfo>> Uploads;
    QMap<ModelResourceInfo, QList<RasterOperation::ContentInfo>> Downloads;
    QMap<ModelResourceInfo, QList<RasterOperation::ContentInfo>> RemoteDeletes;
    QMap<QString, QList<QFileInfo>> LocalDeletes;
    // One warning per folder left out because its name is no plain folder name (see
    // ModelRasterManager::IsPlainFolderName), naming it and who recorded it.
    QStringList Skipped;
};

} // namespace kvo
