/*
 * Keeps each tile as a file of its plain bytes, in one subfolder per layer. openStorage makes the
 * cache folder and hands out a FolderTileCache, which holds nothing but that path, so every put,
 * get and clear works directly on the disk. Layer folders appear with the first put, and clear
 * removes them whole.
 */
#include "YMR_CityModelBase/TileCacheStorage.h"

#include "YMR_Core/File.h"
#include "YMR_Core/StringUtils.h"

#include <QDir>
#include <QFile>
#include <QSaveFile>

namespace kvo {

namespace {

class FolderTileCache : public ITileCacheStorage
{
public:
    explicit FolderTileCache(std::wstring folder) : m_folder(std::move(folder)) {}

    bool put(int layer, int level, int64_t column, int64_t row, const std::vector<uint8_t>& bytes) override
    {
        const QString dir = layerFolder(layer);
        if (!QDir().mkpath(dir)) {
            return false;
        }
        // Written through a temporary file so a reader never sees half a tile.
        QSaveFile file(dir + tileName(level, column, row));
        if (!file.open(QIODevice::WriteOnly)) {
            return false;
        }
        file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<qint64>(bytes.size()));
        // commit also fails after a write error, so the result of write needs no check; a tile
        // stored earlier then stays as it was.
        return file.commit();
    }

    bool get(int layer, int level, int64_t column, int64_t row, std::vector<uint8_t>& bytes) const override
    {
        QFile file(layerFolder(layer) + tileName(level, column, row));
        if (!file.open(QIODevice::ReadOnly)) {
            return false;
        }
        const QByteArray data = file.readAll();
        bytes.assign(data.begin(), data.end());
        return true;
    }

    bool clear(int layer) override
    {
        if (layer < 0) {
            QDir root(toQ(m_folder));
            bool ok = true;
            for (const QString& name : root.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
                // The removal stands before ok so that it still runs for the remaining layers
                // after one has failed.
                ok = QDir(root.filePath(name)).removeRecursively() && ok;
            }
            return ok;
        }
        return QDir(layerFolder(layer)).removeRecursively();
    }

    std::wstring folder() const override { return m_folder; }

private:
    // Adds no separator before the layer number, so m_folder must end in a slash. Layer 2, level
    // 5, column 17, row 9 becomes "2/5_17_9.tile" below it.
    QString layerFolder(int layer) const { return toQ(m_folder) + QString::number(layer) + '/'; }
    static QString tileName(int level, int64_t column, int64_t row)
    {
        return QStringLiteral("%1_%2_%3.tile").arg(level).arg(column).arg(row);
    }

    std::wstring m_folder;
};

} // namespace

std::unique_ptr<ITileCacheStorage> ITileCacheStorage::openStorage(const std::wstring& modelDataFolder)
{
    if (!File::IsDir(modelDataFolder)) {
        return nullptr;
    }
    const std::wstring folder = File::ConcatPaths(modelDataFolder, L"TileCache/");
    if (!File::CheckCreateDirectory(folder)) {
        return nullptr;
    }
    return std::make_unique<FolderTileCache>(folder);
}

} // namespace kvo
