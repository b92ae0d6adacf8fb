// Raster files made with GDAL -> provider -> import -> tiles, rows and mosaic, read back with
// GDAL and libsquish.

#include "RasterFixture.h"

#include "core_api/Import/DdsWriter.h"

#include "YMR_Core/Progress.h"
#include "YMR_Raster/DxtCodec.h"

#include <cmath>
#include <fstream>
#include <iterator>

using namespace ymrtest;
using kvo::api::RasterDataImportConfig;

namespace {

// A file that cannot be opened gives an empty string, so the size check in the texture test fails
// before header words are read.
std::string fileBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Header word counted from after the 4-byte magic, low byte first: index 6 starts at byte 4 + 6 *
// 4 = 28. The string must hold at least 8 + 4 * index bytes.
uint32_t word(const std::string& bytes, int index)
{
    uint32_t v = 0;
    for (int i = 0; i < 4; ++i) {
        // Without the cast to uint8_t a byte above 0x7F could be sign-extended and set the higher
        // bits of the result.
        v |= uint32_t(uint8_t(bytes[4 + index * 4 + i])) << (8 * i);
    }
    return v;
}

// The GDAL geotransform of a file.
std::vector<double> geoTransform(const std::string& path)
{
    GDALDatasetH ds = GDALOpen(path.c_str(), GA_ReadOnly);
    // A file GDAL cannot open leaves six zeros, which fail the caller's comparison.
    std::vector<double> gt(6, 0.0);
    if (ds) {
        GDALGetGeoTransform(ds, gt.data());
        GDALClose(ds);
    }
    return gt;
}

// Grows with both x and y, so a tile has its lowest height in its first cell and its highest in
// its last. The values are multiples of 0.5 and exact in Float32, which allows the strict
// comparisons below.
double heightAt(int x, int y)
{
    return x + 0.5 * y;
}

} // namespace

TEST_F(RasterFixture, HeightGridBecomesGridsRowsAndAMosaicThatGdalReads)
{
    rastertest::Raster r = utm(5000, 3000, 1, GDT_Float32);
    r.hasNoData = true;
    r.noData = -9999;
    // The no-data cell lies inside the first tile. Taken for a height it would pull that tile's
    // minimum down to 2 * -9999 + 10 = -19988.
    r.value = [](int x, int y, int) { return x == 7 && y == 9 ? -9999.0 : heightAt(x, y); };
    const std::string file = path("dem.tif");
    ASSERT_TRUE(rastertest::writeGeoTiff(file, r));

    auto c = connectOne(file);
    ASSERT_TRUE(c);
    EXPECT_EQ(c->targetClassName, L"TerrainSurfaces");
    c->scaling[2] = 2;
    c->offset[2] = 10;
    uint64_t inserted = 0;
    ASSERT_TRUE(c->import(nullptr, &inserted, nullptr, nullptr, true));
    EXPECT_EQ(inserted, 6u);

    const auto rows = tiles(L"TerrainSurfaces");
    ASSERT_EQ(rows.size(), 6u);
    // Tiles have at most 2048 cells a side: 5000 = 2048 + 2048 + 904 and 3000 = 2048 + 952, hence
    // 3 columns by 2 rows. The rows are expected column by column within a tile row, so index 4 is
    // column 1, row 1.
    const int64_t widths[] = {2048, 2048, 904}, heights[] = {2048, 952};
    for (size_t i = 0; i < rows.size(); ++i) {
        const int col = static_cast<int>(i % 3), row = static_cast<int>(i / 3);
        SCOPED_TRACE(i);
        EXPECT_EQ(rows[i].uri, std::wstring(c->getResourcePath()) + L"2_" + std::to_wstring(col) + L"_" +
                                   std::to_wstring(row) + L".ymrgrd");
        EXPECT_EQ(rows[i].cellsX, widths[col]);
        EXPECT_EQ(rows[i].cellsY, heights[row]);
        EXPECT_EQ(rows[i].triangles, 2 * widths[col] * heights[row]);
        // Heights scaled and shifted; the no-data cell is no height.
        const int x0 = col * 2048, y0 = row * 2048;
        // For index 4 the first cell is (2048, 2048) with height 3072, giving 6154; the last is
        // (4095, 2999) with 5594.5, giving 11199.
        EXPECT_DOUBLE_EQ(rows[i].minZ, 2 * heightAt(x0, y0) + 10);
        EXPECT_DOUBLE_EQ(rows[i].maxZ, 2 * heightAt(x0 + widths[col] - 1, y0 + heights[row] - 1) + 10);
        EXPECT_EQ(rows[i].orientation(0, 2), 500000.0 + x0);
        // Raster rows run south while northing grows north, so the second tile row starts at
        // 5000000 - 2048 = 4997952.
        EXPECT_EQ(rows[i].orientation(1, 2), 5000000.0 - y0);
    }

    const std::string mosaic = kvo::W2U(std::wstring(c->getAbsResourcePath())) + "_terrain_surface_.vrt";
    int w = 0, h = 0;
    const std::vector<double> cells = rastertest::readBand(mosaic, 1, &w, &h);
    ASSERT_EQ(w, 5000);
    ASSERT_EQ(h, 3000);
    ASSERT_EQ(cells.size(), 5000u * 3000u);
    EXPECT_EQ(geoTransform(mosaic), (std::vector<double>{500000, 1, 0, 5000000, 0, -1}));
    // The samples take cells on both sides of a tile border, the two outer corners and cells
    // inside later tiles, so a misplaced or swapped tile shows up.
    for (auto [x, y] : {std::pair{0, 0}, {2047, 2047}, {2048, 0}, {4999, 2999}, {4100, 2100}, {1234, 2500}}) {
        SCOPED_TRACE(std::to_string(x) + "," + std::to_string(y));
        EXPECT_DOUBLE_EQ(cells[size_t(y) * 5000 + x], 2 * heightAt(x, y) + 10);
    }
    // The mosaic marks the gap with the library's own no-data value, neither the source's -9999
    // nor that number scaled and shifted.
    EXPECT_EQ(cells[size_t(9) * 5000 + 7], double(kvo::IImage::NoDataValue));
}

namespace {

// A smooth colour image: channels that change slowly over the cells, alpha 255.
uint8_t channel(int x, int y, int band)
{
    switch (band) {
    case 0:
        // The widest image has x up to 1000, which gives exactly 255, so the cast does not wrap.
        return static_cast<uint8_t>(x * 255 / 1000);
    case 1:
        return static_cast<uint8_t>(y * 255 / 600);
    case 2:
        // Stays between 28 and 228, within a byte.
        return static_cast<uint8_t>(128 + 100 * std::sin((x + y) / 90.0));
    default:
        return 255;
    }
}

} // namespace

TEST_F(RasterFixture, TextureTilesAreDdsWithMipMapsThatDecodeBack)
{
    struct Case
    {
        const char* name;
        int width;
        int classification;
        uint32_t fourCC; // 0: uncompressed 32-bit colour
    } cases[] = {
        // The last tile column is widened to a multiple of 4 with transparent cells.
        {"odd width", 1001, 0, 0x35545844},
        {"opaque", 1000, 0, 0x31545844},
        {"uncompressed", 1000, 3, 0},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        rastertest::Raster r = utm(k.width, 600, 4, GDT_Byte);
        r.value = [](int x, int y, int b) { return channel(x, y, b); };
        const std::string file = path(std::string(k.name) + ".tif");
        ASSERT_TRUE(rastertest::writeGeoTiff(file, r));
        auto c = connectOne(file);
        ASSERT_TRUE(c);
        EXPECT_EQ(c->targetClassName, L"TerrainTextures");
        EXPECT_EQ(c->colorMode, 4);
        c->clipToModelExtent = false;
        c->imageClassification = k.classification;
        ASSERT_TRUE(c->import(nullptr, nullptr, nullptr, nullptr, true));

        const auto rows = tiles(L"TerrainTextures");
        ASSERT_FALSE(rows.empty());
        // Earlier cases leave their rows in the same model, so the last row is taken as the one
        // this case added.
        const TileRow& t = rows.back();
        // Rounds up to whole blocks of 4: 1001 becomes 1004, while 1000 stays. The height of 600
        // is a multiple already.
        const unsigned w = (k.width + 3) / 4 * 4, h = 600;
        EXPECT_EQ(t.cellsX, w);
        EXPECT_EQ(t.cellsY, h);
        const std::string dds = fileBytes(resource(t.uri));
        ASSERT_GE(dds.size(), 128u);
        ASSERT_EQ(dds.substr(0, 4), "DDS ");
        const unsigned levels = kvo::IImage::FullChainLevels(w, h);
        const int format = k.fourCC == 0            ? kvo::IImage::RGBA8
                           : k.fourCC == 0x31545844 ? kvo::IImage::DXT1
                                                    : kvo::IImage::DXT5;
        EXPECT_EQ(word(dds, 6), levels);
        EXPECT_EQ(word(dds, 1) & 0x20000, 0x20000u);
        EXPECT_EQ(word(dds, 26), 0x401008u);
        EXPECT_EQ(word(dds, 20), k.fourCC);
        // The header takes 128 bytes and the mipmap chain the rest; a missing level or trailing
        // bytes would change the size.
        EXPECT_EQ(dds.size(), 128 + kvo::IImage::ChainSize(format, w, h, levels));

        std::vector<uint8_t> pixels(size_t(w) * h * 4);
        const auto* level0 = reinterpret_cast<const uint8_t*>(dds.data() + 128);
        if (format == kvo::IImage::RGBA8) {
            std::copy(level0, level0 + pixels.size(), pixels.begin());
        } else {
            ASSERT_TRUE(kvo::DxtCodec::Decompress(level0, w, h, format, pixels.data()));
        }
        double sum = 0;
        int worst = 0;
        for (unsigned y = 0; y < h; ++y) {
            for (unsigned x = 0; x < w; ++x) {
                for (int b = 0; b < 4; ++b) {
                    // For width 1001, columns 1001 to 1003 are padding and must be 0 in all four
                    // channels, alpha included.
                    const int want = int(x) < k.width ? channel(x, y, b) : 0;
                    const int err = std::abs(pixels[(size_t(y) * w + x) * 4 + b] - want);
                    sum += err;
                    worst = std::max(worst, err);
                }
            }
        }
        if (format == kvo::IImage::RGBA8) {
            // Uncompressed tiles must return the source values exactly. Block compression loses
            // detail, so there the mean error is held below 2 and a single channel may be off by
            // 24 at most.
            EXPECT_EQ(worst, 0);
        } else {
            EXPECT_LT(sum / (double(w) * h * 4), 2.0);
            EXPECT_LE(worst, 24);
        }
    }
}
