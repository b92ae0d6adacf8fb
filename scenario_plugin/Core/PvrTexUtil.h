#pragma once
// ".pvr" files of the mobile viewer, in the legacy form it reads: one texture or a cube map of six
// faces, optionally with MIP levels, PVRTC 4 bpp compressed or as plain RGBA.

#include "scenario_plugin/ScenarioPluginExport.h"

#include "YMR_Core/Image.h"

#include <string>
#include <vector>

namespace kvo {

namespace pvr {
class Texture;
}

// Writes an RGBA8 or BGRA8 image (level 0) to path: with mipmaps the full MIP chain, with
// compress PVRTC 4 bpp (RGB when opaque, else RGBA; sides must be powers of two). False, with an
// ERROR line, when the image cannot be encoded or the file not written.
YMR_SCENARIO_EXPORT bool compressTextureToPvr(const IImage& image, const std::wstring& path, bool opaque,
                                              bool compress, bool mipmaps);

// Writes six faces of one size (RGBA8 or BGRA8, in the order +x, -x, +y, -y, +z, -z) as one cube
// map without MIP levels. False, with an ERROR line, on any failure.
YMR_SCENARIO_EXPORT bool compressCubeMapToPvr(const std::vector<IImagePtr>& faces, const std::wstring& path,
                                              bool opaque, bool compress);

// Writes the texture through a temporary file in the target's folder; false, with the ERROR line
// "failed to save PVR file: " and the path, when that fails.
YMR_SCENARIO_EXPORT bool savePvrFile(const pvr::Texture& texture, const std::wstring& path);

} // namespace kvo
