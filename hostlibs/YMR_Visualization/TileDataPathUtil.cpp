/*
 * Rewrites a tile's texture and model paths in place and counts those that come back empty.
 */
#include "YMR_Visualization/TileDataPathUtil.h"

#include "YMR_Core/PathResolver.h"
#include "YMR_Visualization/TileData.h"

#include <algorithm>

namespace kvo {

int TileDataPathUtil::ResolveTilePaths(TileData& tile, const PathResolver& resolver)
{
    int missing = 0;
    for (TileData::Material& m : tile.materials) {
        if (!m.texture.empty()) {
            m.texture = resolver.resolve(m.texture);
            missing += m.texture.empty() ? 1 : 0;
        }
    }
    // Groups are counted here and erased afterwards, so a dropped model still shows in the result;
    // materials stay, as meshes refer to them by number.
    for (TileData::ModelGroup& g : tile.modelGroups) {
        g.model = resolver.resolve(g.model);
        missing += g.model.empty() ? 1 : 0;
    }
    auto& groups = tile.modelGroups;
    groups.erase(std::remove_if(groups.begin(), groups.end(), [](const auto& g) { return g.model.empty(); }),
                 groups.end());
    return missing;
}

} // namespace kvo
