#pragma once
// DirectDraw Surface files (".dds"): the magic "DDS ", a header of 31 little-endian 32-bit words,
// then each face with its levels one after the other. Written through a temporary file in the
// target's folder, renamed onto the target once complete. Read: 2D textures and cube maps of
// 32-bit colour (red in the low or in the third byte), DXT1 and DXT5, with or without MIP levels.

#include "YMR_Core/Image.h"

#include <string>
#include <vector>

namespace kvo {

class DDSFileUtil
{
public:
    // Writes an image with all its levels (RGBA8, BGRA8, DXT1 or DXT5). False for another
    // format, an empty image or a file that could not be written.
    static bool SaveTexture(const IImage& image, const std::wstring& path);
    // Writes six faces of one size, format and level count, in the order +x, -x, +y, -y, +z, -z.
    static bool SaveCubeMap(const std::vector<IImagePtr>& faces, const std::wstring& path);

    // True when path is a DDS file whose header declares a cube map of all six faces.
    static bool IsCubeMap(const std::wstring& path);
    // Level 0 of each face of a cube map, in file order. False, faces unchanged, for a file that
    // is no readable cube map (truncated, unknown format, sides above 16384).
    static bool LoadCubeMap(const std::wstring& path, std::vector<IImagePtr>& faces);
    // A 2D texture with all its levels; null for a file that is no readable one.
    static IImagePtr Load(const std::wstring& path);
};

} // namespace kvo
