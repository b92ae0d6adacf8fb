/*
 * Hands out models by path and reads a file again only when its size or modification time differs
 * from the pair noted at its last successful load. Lookup and store each take the mutex, but the
 * load between them does not, so a slow model does not hold up requests for others. The map's
 * shared pointer keeps a mesh alive until its entry is replaced or cleared.
 */
#include "YMR_Fbx/FbxMeshCache.h"

#include "YMR_Core/Log.h"
#include "YMR_Fbx/LogSources.h"

#include <QDateTime>
#include <QFileInfo>

#include <map>
#include <mutex>

namespace kvo {

namespace {
struct Entry
{
    FbxMeshPtr mesh;
    qint64 size = -1;
    QDateTime modified;
};

struct Cache
{
    std::mutex mutex;
    std::map<std::wstring, Entry> meshes;
};

Cache& cache()
{
    static Cache* c = new Cache(); // never destroyed: meshes may be asked for at exit
    return *c;
}
} // namespace

FbxMeshPtr FbxMeshCache::Get(const std::wstring& path, RGXDevice*)
{
    const QFileInfo info(QString::fromStdWString(path));
    // Size and time are taken before the load: if the file changes while being read, the older
    // stamp is stored and the next call reads it again.
    const qint64 size = info.size();
    const QDateTime modified = info.lastModified();
    Cache& c = cache();
    {
        std::lock_guard<std::mutex> lock(c.mutex);
        const auto it = c.meshes.find(path);
        if (it != c.meshes.end() && it->second.size == size && it->second.modified == modified) {
            return it->second.mesh;
        }
    }
    std::wstring error;
    FbxMeshPtr mesh = FbxMesh::Load(path, error);
    if (!mesh) {
        KVO_LOG_ERROR(logsrc::FbxMeshCache, L"Cannot read the 3D model " + path + L": " + error);
        return nullptr;
    }
    std::lock_guard<std::mutex> lock(c.mutex);
    Entry& entry = c.meshes[path];
    entry.mesh = mesh;
    entry.size = size;
    entry.modified = modified;
    return mesh;
}

void FbxMeshCache::Clear(RGXDevice*)
{
    Cache& c = cache();
    std::lock_guard<std::mutex> lock(c.mutex);
    c.meshes.clear();
}

size_t FbxMeshCache::Size()
{
    Cache& c = cache();
    std::lock_guard<std::mutex> lock(c.mutex);
    return c.meshes.size();
}

} // namespace kvo
