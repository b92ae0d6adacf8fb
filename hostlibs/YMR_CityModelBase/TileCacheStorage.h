#pragma once
// The tile cache of a model: rendered tiles kept in the model data folder under "TileCache/",
// one file per tile named by layer, level, column and row.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace kvo {

class ITileCacheStorage
{
public:
    virtual ~ITileCacheStorage() = default;

    // The storage of a model data folder (which must exist); empty when the cache folder cannot
    // be made or is not a folder.
    static std::unique_ptr<ITileCacheStorage> openStorage(const std::wstring& modelDataFolder);

    virtual bool put(int layer, int level, int64_t column, int64_t row,
                     const std::vector<uint8_t>& bytes) = 0;
    // False when the tile is not cached.
    virtual bool get(int layer, int level, int64_t column, int64_t row,
                     std::vector<uint8_t>& bytes) const = 0;
    // Removes every tile of a layer (negative: of all layers).
    virtual bool clear(int layer) = 0;
    virtual std::wstring folder() const = 0;
};

} // namespace kvo
