#pragma once
// The DirectDraw Surface files (".dds") of texture tiles: the magic "DDS ", a header of 31
// little-endian 32-bit words, then the image's bytes (every level, one after the other).

#include "core_api/CoreApiExport.h"

#include "YMR_Core/Image.h"

#include <array>
#include <cstdint>
#include <fstream>
#include <string>

namespace kvo::api {

using DdsHeader = std::array<uint32_t, 31>;

// The header of an image of the size, level count and format (IImage::Format). An image of
// more than one level is flagged as a MIP chain, so that readers load every level. An unknown
// format gives a WARN line and the header of 32-bit colour without channel masks.
YMR_COREAPI_EXPORT DdsHeader makeDdsHeader(unsigned width, unsigned height, unsigned mipmapCount, int format);

// Writes the image to path (its folder made when missing). False, with a WARN line, for an
// image without pixels (nothing written), or, with an ERROR line, when the file could not be
// written completely; a partial file may stay behind.
YMR_COREAPI_EXPORT bool writeDds(const kvo::IImage& image, const std::wstring& path);

// A DDS file written as its bytes come: the header when opened, then the image's bytes in
// order (every level, one after the other).
class YMR_COREAPI_EXPORT DdsFileWriter
{
public:
    // Opens path (its folder made when missing, an existing file emptied) and writes the header
    // of an image of the size, level count and format. False when the file cannot be opened.
    bool open(const std::wstring& path, unsigned width, unsigned height, unsigned levels, int format);
    bool write(const uint8_t* bytes, size_t size);
    // False, with an ERROR line, when the file could not be written completely; a partial file
    // may stay behind.
    bool close();

private:
    std::wstring m_path;
    std::ofstream m_out;
};

} // namespace kvo::api
