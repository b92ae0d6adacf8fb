#pragma once
// Resource paths of tiles: the tile serialiser hands every path it writes to a visitor, which may
// rewrite it in place (for example to the converted copy of a texture in a package).

#include <string>

namespace kvo {

class PathResolver;
class TileData;

class TileDataPathUtil
{
public:
    class PathResolveVisitor
    {
    public:
        virtual ~PathResolveVisitor() = default;
        // Called for each resource path; may be called from several threads at once.
        virtual void visit(std::wstring& path) = 0;
        virtual void resolve(std::wstring& path) = 0;
    };

    // Makes the tile's texture and model paths absolute through the resolver (absolute ones are
    // cleaned). A path that no folder holds becomes empty: its material draws in the plain
    // colour, its model group is dropped. Returns how many paths were not found.
    static int ResolveTilePaths(TileData& tile, const PathResolver& resolver);
};

} // namespace kvo
