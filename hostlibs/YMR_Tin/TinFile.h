#pragma once
// The TIN file format (".qcvl"): a versioned binary file of the points, break lines and hidden
// triangles of one surface. The triangulation itself is not stored; it is rebuilt from the
// points and break lines when first needed, which keeps the format small and independent of
// the triangulator.
//
// Layout, little-endian:
//   header (40 bytes): "YTIN", u16 version (1), u16 header size (40), u32 flags
//   (bit 0: the surface is an explicit mesh, its outline follows its break lines),
//   u64 point count, u64 break-line edge count, u64 hidden triangle count,
//   u32 FNV-1a checksum of the payload;
//   payload: points (3 doubles each), edges (2 u32 point indexes each), hidden triangles
//   (3 u32 point indexes each).

#include "YMR_Core/BBox.h"

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace kvo {

struct TinData
{
    enum Flags : uint32_t
    {
        MeshOutline = 1
    };

    uint32_t flags = 0;
    std::vector<ymr::Vec<3, double>> points;
    std::vector<std::array<uint32_t, 2>> edges;
    std::vector<std::array<uint32_t, 3>> hidden;
};

class TinFile
{
public:
    static constexpr uint16_t Version = 1;

    // Encodes data; the result is the whole file.
    static std::vector<uint8_t> Encode(const TinData& data);
    // Decodes a whole file. False, with a reason in error, for anything that is not a
    // complete file of a known version: short or long files, counts that do not match the
    // size, indexes out of range, coordinates that are not finite, a wrong checksum.
    static bool Decode(const uint8_t* bytes, size_t size, TinData& data, std::wstring& error);

    // File wrappers of the two; Write replaces the file through a temporary file beside it.
    static bool Write(const std::wstring& path, const TinData& data);
    // Write with the edges handed over by edges instead of data.edges: edges(take) calls
    // take(a, b) for each of edgeCount edges, the same ones in the same order on every call.
    // Spares holding a large mesh's edges in memory.
    using EdgeSource = std::function<void(const std::function<void(uint32_t, uint32_t)>&)>;
    static bool Write(const std::wstring& path, const TinData& data, uint64_t edgeCount,
                      const EdgeSource& edges);
    static bool Read(const std::wstring& path, TinData& data, std::wstring& error);
};

} // namespace kvo
