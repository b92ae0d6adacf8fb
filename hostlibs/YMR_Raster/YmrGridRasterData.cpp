/*
 * Writes a height grid as two files: the raw cells behind a fixed header, and a small XML text
 * that tells GDAL how to read them. Save checks the image, then has both contents built and
 * written through the same helper. Header and XML share HeaderSize, so the offset GDAL skips to
 * has to equal the number of bytes that header produces.
 */
#include "YMR_Raster/YmrGridRasterData.h"

#include "YMR_Core/File.h"
#include "YMR_Core/Log.h"
#include "YMR_Core/SRSCoordSys.h"
#include "YMR_Core/StringUtils.h"
#include "YMR_Raster/LogSources.h"

#include <fstream>
#include <iomanip>
#include <sstream>

namespace kvo {

namespace {
void putWord(std::string& out, uint32_t v)
{
    // Shifting makes the lowest byte come first on any machine: 256 is written as 0, 1, 0, 0.
    for (int i = 0; i < 4; ++i) {
        out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
    }
}

std::string header(unsigned width, unsigned height)
{
    // 8 characters and six words of 4 bytes make the 32 bytes of HeaderSize; a further field must
    // change both.
    std::string h = "YMRGRID1";
    putWord(h, width);
    putWord(h, height);
    putWord(h, IImage::Float32);
    putWord(h, YmrGridRasterData::HeaderSize);
    putWord(h, 0);
    putWord(h, 0);
    return h;
}

std::string companion(const std::wstring& gridName, unsigned width, unsigned height, const ymr::Mat3d& m,
                      const SRSCoordSys* coordSys)
{
    std::ostringstream v;
    // 17 significant digits let a double be read back exactly, which keeps neighbouring tiles on
    // one grid.
    v << std::setprecision(17);
    v << "<VRTDataset rasterXSize=\"" << width << "\" rasterYSize=\"" << height << "\">\n";
    if (coordSys) {
        v << "  <SRS>" << W2U(StringUtils::xmlEncode(coordSys->GetWkt())) << "</SRS>\n";
    }
    // GDAL's order is origin first, then the column and row steps, for x and then for y.
    v << "  <GeoTransform>" << m(0, 2) << ", " << m(0, 0) << ", " << m(0, 1) << ", " << m(1, 2) << ", "
      << m(1, 0) << ", " << m(1, 1) << "</GeoTransform>\n";
    v << "  <VRTRasterBand dataType=\"Float32\" band=\"1\" subClass=\"VRTRawRasterBand\">\n";
    v << "    <NoDataValue>" << IImage::NoDataValue << "</NoDataValue>\n";
    v << "    <SourceFilename relativetoVRT=\"1\">" << W2U(StringUtils::xmlEncode(gridName))
      << "</SourceFilename>\n";
    v << "    <ImageOffset>" << YmrGridRasterData::HeaderSize << "</ImageOffset>\n";
    v << "    <PixelOffset>4</PixelOffset>\n";
    // Widened before multiplying, so that wide rows do not overflow 32 bits.
    v << "    <LineOffset>" << size_t(width) * 4 << "</LineOffset>\n";
    v << "    <ByteOrder>LSB</ByteOrder>\n";
    v << "  </VRTRasterBand>\n";
    v << "</VRTDataset>\n";
    return v.str();
}

bool writeFile(const std::wstring& path, const std::string& head, const uint8_t* body, size_t bodySize)
{
    std::ofstream out(W2U(path), std::ios::binary | std::ios::trunc);
    out.write(head.data(), static_cast<std::streamsize>(head.size()));
    if (body) {
        out.write(reinterpret_cast<const char*>(body), static_cast<std::streamsize>(bodySize));
    }
    // Closing flushes the buffer, so a late write error shows only afterwards; a failed open
    // leaves the stream failed too.
    out.close();
    return !out.fail();
}

} // namespace

bool YmrGridRasterData::Save(const std::wstring& path, const IImage& image, const ymr::Mat3d& cellToWorld,
                             const SRSCoordSys* coordSys)
{
    if (image.format() != IImage::Float32 || image.width() == 0 || image.height() == 0) {
        KVO_LOG_ERROR(logsrc::YmrGridRasterData, L"A height grid needs a float image with cells: " + path);
        return false;
    }
    // The image's floats are written as they lie in memory.
    static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__ && sizeof(float) == 4, "little-endian floats");
    const size_t bytes = IImage::LevelSize(IImage::Float32, image.width(), image.height());
    // The companion names the grid by file name alone, relative to itself, so the pair can be
    // moved together.
    const std::wstring vrt = File::ReplaceExtensionName(path, L".vrt");
    // The grid goes first, and if it fails no companion is written.
    if (!writeFile(path, header(image.width(), image.height()), image.data(), bytes) ||
        !writeFile(vrt, companion(File::FileName(path), image.width(), image.height(), cellToWorld, coordSys),
                   nullptr, 0)) {
        KVO_LOG_ERROR(logsrc::YmrGridRasterData, L"Could not write the height grid " + path);
        return false;
    }
    return true;
}

} // namespace kvo
