#pragma once
// DirectDraw Surface files (".dds"): the magic "DDS ", a header of 31 little-endian 32-bit words,
// then each face with its levels one after the other. Written through a temporary file in the
// target's folder, renamed onto the target once complete. Read: 2D textures and cube maps of
// 32-bit colour (red in the low or in the third byte), DXT1 and DXT5, with or without MIP levels.

#include "YMR_Core/Image.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace kvo {

class DDSFileUtil
{
public:
    // Writes an image with all its levels (RGBA8, BGRA8, DXT1 or DXT5). False for another
    // format, an empty image or a file that could not be written.
    static bool SaveTexture(const IImage& image, const std::wstring& path);
    // The bytes SaveTexture writes before the image's data (magic and header), for writers that
    // write the data themselves; false where SaveTexture would fail for the format or size.
    static bool TextureHeader(const IImage& image, std::vector<uint8_t>& bytes);
    // Writes six faces of one size, format and level count, in the order +x, -x, +y, -y, +z, -z.
    static bool SaveCubeMap(const std::vector<IImagePtr>& faces, const std::wstring& path);

    // True when path is a DDS file whose header declares a cube map of all six faces.
    static bool IsCubeMap(const std::wstring& path);
    // Level 0 of each face of a cube map, in file order. False, faces unchanged, for a file that
    // is no readable cube map (truncated, unknown format, sides above 16384).
    static bool LoadCubeMap(const std::wstring& path, std::vector<IImagePtr>& faces);
    // A 2D texture with all its levels; null for a file that is no readable one.
    static IImagePtr Load(const std::wstring& path);

    // The same two readers over the bytes of a file.
    static IImagePtr FromBytes(const uint8_t* data, size_t size);
    static bool CubeMapFromBytes(const uint8_t* data, size_t size, std::vector<IImagePtr>& faces);
};

} // namespace kvo
