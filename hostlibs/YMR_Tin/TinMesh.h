#pragma once
// A mesh that is its own triangulation: when the constrained triangulation of a mesh's points,
// with every triangle edge a break line and the mesh's own outline, is the mesh itself, its
// triangles and facts are known without building that triangulation.

#include "YMR_Core/BBox.h"

#include <array>
#include <cstdint>
#include <functional>
#include <vector>

namespace kvo {

struct TinData;

class TinMesh
{
public:
    // What the triangulation of a mesh holds.
    struct Facts
    {
        int64_t points = 0;
        int64_t triangles = 0;
        ymr::BBox3d box;
    };

    // The edges of a mesh by the point they leave (every triangle counter-clockwise); the top
    // bit of an entry marks an edge whose reverse is there too.
    struct Edges
    {
        static constexpr uint32_t Reversed = 0x80000000u;
        std::vector<uint32_t> start; // point -> its first entry in to; one more for the end
        std::vector<uint32_t> to;
        uint64_t count = 0; // undirected

        // Each undirected edge once, smaller point first.
        void forEach(const std::function<void(uint32_t, uint32_t)>& take) const;
    };

    // True when the mesh is its own triangulation: every point a corner, every triangle of
    // positive area, each edge shared by at most two triangles on opposite sides, and the edges
    // of one side only forming one simple closed polygon. Then facts and edges are filled and
    // triangles are turned counter-clockwise (the same triangles). False otherwise; the caller
    // then builds the triangulation.
    static bool Check(const std::vector<ymr::Vec<3, double>>& points,
                      std::vector<std::array<uint32_t, 3>>& triangles, Facts& facts, Edges& edges);

    // The triangles (counter-clockwise, by point index) that a file's break lines bound, when the
    // file is a mesh with its own outline, its break lines are exactly the edges of its triangles
    // and the mesh passes Check: then these are the triangles of the file's triangulation, hidden
    // ones included. False for any other file (break lines added to a mesh, crossing lines, a
    // hole, a point on no triangle), which has to be triangulated.
    static bool FromBreaklines(const TinData& data, std::vector<std::array<uint32_t, 3>>& triangles);
};

} // namespace kvo
