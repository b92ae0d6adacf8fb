/*
 * Builds a DDS header as 31 words and streams it, followed by the pixel bytes, to disk. writeDds
 * takes a DdsFileWriter through open, write and close for an image held in memory; a caller whose
 * bytes arrive in pieces uses the class in the same order, with as many writes as it needs. The
 * stream's own error state carries a failure from each step to close, which logs it and gives the
 * final verdict.
 */
#include "core_api/Import/Raster/DdsWriter.h"

#include "YMR_Core/File.h"
#include "YMR_Core/Log.h"
#include "YMR_Core/StringUtils.h"
#include "core_api/LogSources.h"

namespace kvo::api {

namespace {
enum : uint32_t
{
    Caps = 0x1,
    Height = 0x2,
    Width = 0x4,
    Pitch = 0x8,
    PixelFormat = 0x1000,
    MipMapCount = 0x20000,
    LinearSize = 0x80000,

    PfAlphaPixels = 0x1,
    PfFourCC = 0x4,
    PfRgb = 0x40,

    CapsComplex = 0x8,
    CapsTexture = 0x1000,
    CapsMipMap = 0x400000,
};

// Shifting instead of copying memory keeps the byte order little-endian on every host: 124 goes
// out as 7C 00 00 00.
void putWord(std::string& out, uint32_t v)
{
    for (int i = 0; i < 4; ++i) {
        out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
    }
}
} // namespace

DdsHeader makeDdsHeader(unsigned width, unsigned height, unsigned mipmapCount, int format)
{
    DdsHeader h{};
    const bool known = format >= kvo::IImage::RGBA8 && format <= kvo::IImage::Float32;
    if (!known) {
        KVO_LOG_WARN(logsrc::RasterDataImporter,
                     L"Unexpected image format. Can't create surface descriptor for dds.");
    }
    const bool colour = !known || format == kvo::IImage::RGBA8 || format == kvo::IImage::BGRA8;
    // The header's own size in bytes, 31 words of 4; the magic in front is not counted.
    h[0] = 124;
    h[1] = colour ? Caps | Height | Width | Pitch | PixelFormat
                  : Caps | Height | Width | PixelFormat | LinearSize;
    h[2] = height;
    h[3] = width;
    if (colour) {
        h[4] = width * 4;
    } else if (kvo::IImage::IsBlockCompressed(format)) {
        // Edge blocks count whole: a 6 x 6 image holds four blocks.
        h[4] = static_cast<uint32_t>(kvo::IImage::LevelSize(format, width, height));
    } else {
        h[4] = static_cast<uint32_t>(kvo::IImage::RowPitch(format, width));
    }
    h[6] = mipmapCount;
    h[18] = 32;
    h[19] = colour ? PfRgb | PfAlphaPixels : PfFourCC;
    // These codes are text read as a little-endian word: the lowest byte of 0x31545844 is 0x44,
    // "D", so putWord writes the letters in reading order.
    switch (format) {
    case kvo::IImage::DXT1:
        h[20] = 0x31545844; // "DXT1"
        break;
    case kvo::IImage::DXT5:
        h[20] = 0x35545844; // "DXT5"
        break;
    case kvo::IImage::Float16:
        h[20] = 111;
        break;
    case kvo::IImage::Float32:
        h[20] = 114;
        break;
    default:
        break;
    }
    h[21] = colour ? 32 : kvo::IImage::BitsPerPixel(format);
    if (format == kvo::IImage::RGBA8 || format == kvo::IImage::BGRA8) {
        const bool rgba = format == kvo::IImage::RGBA8;
        // Masks apply to the little-endian pixel word, so the lowest byte comes first in memory:
        // red for RGBA8, blue for BGRA8.
        h[22] = rgba ? 0x000000FF : 0x00FF0000;
        h[23] = 0x0000FF00;
        h[24] = rgba ? 0x00FF0000 : 0x000000FF;
        h[25] = 0xFF000000;
    }
    h[26] = CapsTexture;
    if (mipmapCount > 1) {
        h[1] |= MipMapCount;
        h[26] |= CapsComplex | CapsMipMap;
    }
    return h;
}

bool writeDds(const kvo::IImage& image, const std::wstring& path)
{
    if (image.width() == 0 || image.height() == 0) {
        KVO_LOG_WARN(logsrc::RasterDataImporter, L"image is empty. no file saved.");
        return false;
    }
    DdsFileWriter file;
    // A failed open skips the write but still reaches close, so the error is logged in one place.
    if (file.open(path, image.width(), image.height(), image.levelCount(), image.format())) {
        file.write(image.data(), image.dataSize());
    }
    return file.close();
}

bool DdsFileWriter::open(const std::wstring& path, unsigned width, unsigned height, unsigned levels,
                         int format)
{
    const DdsHeader header = makeDdsHeader(width, height, levels, format);
    kvo::File::CheckCreateDirectory(kvo::File::DirName(path));
    std::string head = "DDS ";
    for (uint32_t word : header) {
        putWord(head, word);
    }
    m_path = path;
    m_out.open(kvo::W2U(path), std::ios::binary | std::ios::trunc);
    m_out.write(head.data(), static_cast<std::streamsize>(head.size()));
    return m_out.good();
}

bool DdsFileWriter::write(const uint8_t* bytes, size_t size)
{
    m_out.write(reinterpret_cast<const char*>(bytes), static_cast<std::streamsize>(size));
    return m_out.good();
}

bool DdsFileWriter::close()
{
    if (m_out.is_open()) {
        // Closing flushes the buffer, so a full disk may show up only here; the state is therefore
        // tested afterwards.
        m_out.close();
    } else {
        // Without an open file there is nothing to close, and the stream could still look good.
        // Setting the bit turns this into a failure, also for a second close in a row.
        m_out.setstate(std::ios::failbit);
    }
    if (m_out.fail()) {
        KVO_LOG_ERROR(logsrc::RasterDataImporter, L"Failed to save DDS file: " + m_path);
        return false;
    }
    return true;
}

} // namespace kvo::api
