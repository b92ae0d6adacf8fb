#pragma once
// A tile as the viewers' ".sff" model: its meshes, and one copy of a model's meshes per instance
// placed by the instance's matrix. Every texture path goes through the visitor on the way
// (which may convert the texture and give its package name); a model's texture names are taken
// relative to the model file's folder first.

#include "YMR_Fbx/SffFile.h"
#include "YMR_Visualization/TileDataPathUtil.h"

#include <cstdint>
#include <vector>

namespace kvo {

class TileData;

class TileData2SFF
{
public:
    // Replaces out with the bytes. False when a model of the tile cannot be read (the rest is
    // still written, without it). visitor may be null: paths are written as they are.
    static bool SerializeTile(const TileData& tile, TileDataPathUtil::PathResolveVisitor* visitor,
                              std::vector<uint8_t>& out);
    // The same as a model in memory. The tile's own materials come first, in their order.
    static bool ToSff(const TileData& tile, TileDataPathUtil::PathResolveVisitor* visitor, SffFile& out);
};

} // namespace kvo
