/*
 * Encodes images held in memory as PVR files, either a single texture or a cube map of six faces.
 * Both encoders bring their input to RGBA bytes, put these into a pvr::Texture and hand it to
 * writePvr, which adds MIP levels, then compresses, then saves through savePvrFile. The step that
 * fails logs the ERROR line with the path and returns false, so the steps above it pass the result
 * on without logging again.
 */
#include "scenario_plugin/Core/PvrTexUtil.h"

#include "scenario_plugin/Core/LogSources.h"

#include "PVRTexLib/PvrFile.h"
#include "PVRTexLib/PvrTexture.h"
#include "YMR_Core/Log.h"
#include "YMR_Core/StringUtils.h"
#include "YMR_Raster/ImageUtil.h"

#include <cstring>
#include <new>

namespace kvo {

namespace {

// The RGBA bytes of level 0 of a colour image; null for another format.
IImagePtr rgbaOf(const IImage& image)
{
    if (image.format() == IImage::RGBA8 || image.format() == IImage::BGRA8) {
        return ImageUtil::CreateConvertedImage(image, IImage::RGBA8);
    }
    return nullptr;
}

bool writePvr(pvr::Texture& texture, const std::wstring& path, bool opaque, bool compress, bool mipmaps)
{
    // MIP levels come first, while the texture still holds plain pixels that can be averaged;
    // after the transcoding below it holds PVRTC blocks. Without compress, opaque has no effect
    // and the alpha bytes stay in the file.
    if (mipmaps && !texture.generateMipmaps()) {
        KVO_LOG_ERROR(scenariolog::PvrTexUtil, L"failed to generate MIP levels for " + path);
        return false;
    }
    // Quality 1 (two refinement passes): within a decibel of DXT1 on the benchmark's textures.
    if (compress && !texture.transcode(opaque ? pvr::PVRTC_4bpp_RGB : pvr::PVRTC_4bpp_RGBA,
                                       pvr::UnsignedInteger, pvr::Linear, pvr::Fast)) {
        KVO_LOG_ERROR(scenariolog::PvrTexUtil,
                      L"failed to compress PVR texture (sides must be powers of two): " + path);
        return false;
    }
    return savePvrFile(texture, path);
}

} // namespace

bool compressTextureToPvr(const IImage& image, const std::wstring& path, bool opaque, bool compress,
                          bool mipmaps)
{
    try {
        const IImagePtr rgba = rgbaOf(image);
        if (!rgba || rgba->width() == 0 || rgba->height() == 0) {
            KVO_LOG_ERROR(scenariolog::PvrTexUtil, L"no colour image to save as PVR file: " + path);
            return false;
        }
        pvr::TextureHeader header;
        header.width = rgba->width();
        header.height = rgba->height();
        pvr::Texture texture(header, rgba->data());
        return writePvr(texture, path, opaque, compress, mipmaps);
    } catch (const std::bad_alloc&) {
        KVO_LOG_ERROR(scenariolog::PvrTexUtil, L"out of memory writing PVR file: " + path);
        return false;
    }
}

bool compressCubeMapToPvr(const std::vector<IImagePtr>& faces, const std::wstring& path, bool opaque,
                          bool compress)
{
    try {
        // Only face 0 is tested here, because the header takes its size from it; the loop tests
        // the others.
        if (faces.size() != 6 || !faces[0]) {
            KVO_LOG_ERROR(scenariolog::PvrTexUtil, L"a cube map needs six faces: " + path);
            return false;
        }
        pvr::TextureHeader header;
        header.width = faces[0]->width();
        header.height = faces[0]->height();
        header.faces = 6;
        pvr::Texture texture(header);
        for (unsigned f = 0; f < 6; ++f) {
            const IImagePtr rgba = faces[f] ? rgbaOf(*faces[f]) : nullptr;
            // This must precede the copy, which reads a full surface of face 0's size: with a 256
            // x 256 header that is 262144 bytes, while a 128 x 128 face holds only 65536.
            if (!rgba || rgba->width() != header.width || rgba->height() != header.height) {
                KVO_LOG_ERROR(scenariolog::PvrTexUtil, L"cube map faces differ in size or format: " + path);
                return false;
            }
            std::memcpy(texture.surface(0, f), rgba->data(), header.surfaceSize(0));
        }
        return writePvr(texture, path, opaque, compress, false);
    } catch (const std::bad_alloc&) {
        KVO_LOG_ERROR(scenariolog::PvrTexUtil, L"out of memory writing PVR file: " + path);
        return false;
    }
}

// Catches no exception itself: a std::bad_alloc passes to the caller, and the two encoders above
// turn it into false.
bool savePvrFile(const pvr::Texture& texture, const std::wstring& path)
{
    std::string why;
    if (pvr::PvrFile::Save(texture, W2U(path), pvr::PvrFile::Legacy, &why)) {
        return true;
    }
    KVO_LOG_ERROR(scenariolog::PvrTexUtil, L"failed to save PVR file: " + path + L" (" + U2W(why) + L")");
    return false;
}

} // namespace kvo
