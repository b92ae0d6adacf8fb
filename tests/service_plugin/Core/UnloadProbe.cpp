// Loaded by the unload test in place of the host's own use: it links the service plug-in, so
// loading it loads the plug-in's library, and it commits a batch of texture downloads there.

#include "service_plugin/Common/TextureFolder.h"
#include "service_plugin/Operations/Http/Raster/RasterDownloadBatch.h"

#include <QFile>
#include <QString>

// files staged textures of a few bytes below root, committed in one batch: 0, or where it failed.
extern "C" __attribute__((visibility("default"))) int ymrtest_CommitTextureBatch(const char* root, int files)
{
    const QString folder =
        QString::fromLocal8Bit(root) + QStringLiteral("/Town.files/Resources/TerrainTextures/f1");
    kvo::RasterDownloadBatch batch;
    QString why;
    if (!batch.PrepareFolder(folder, &why)) {
        return 1;
    }
    for (int i = 0; i < files; ++i) {
        const QString target = folder + QStringLiteral("/t%1.dds").arg(i);
        const QString staged = kvo::TextureFolder::StagedName(target, quint32(i));
        QFile file(staged);
        if (!file.open(QIODevice::WriteOnly) || file.write("texture") != 7) {
            return 2;
        }
        file.close();
        batch.Add(staged, target);
    }
    return batch.Commit(&why) ? 0 : 3;
}
