#pragma once
// Loading of texture files into images: DDS files (level 0), every format that Qt's image
// readers know (PNG, JPEG, BMP, ...) and, for the others, GDAL's image formats (TARGA, TIFF,
// ...). Safe to call from several threads at once.

#include "YMR_Core/Image.h"

#include <string>

namespace kvo {

class RGXImageUtil
{
public:
    // Sides above this are refused, so that a hostile file cannot ask for gigabytes.
    static constexpr unsigned MaxSide = 16384;

    // The image of the file in the format (IImage::RGBA8, BGRA8, DXT1 or DXT5), one level; null
    // when the file cannot be read or decoded, or is larger than MaxSide, with the reason in why
    // when given (a missing file, a format no reader here knows, a broken file, its size).
    static IImagePtr Load(const std::wstring& path, int format, std::wstring* why = nullptr);
};

} // namespace kvo
