// Raster files made with GDAL -> provider -> import -> tiles, rows and mosaic, read back with
// GDAL and libsquish.

#include "RasterFixture.h"
#include "core_api/Import/Raster/DdsWriter.h"
#include "core_api/Import/TestImport.h"

#include "support/TiffPatch.h"

#include "YMR_Core/Image.h"
#include "YMR_Core/Log.h"
#include "YMR_Core/Progress.h"
#include "YMR_Raster/DxtCodec.h"
#include "YMR_Raster/ImageUtil.h"

#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>

using namespace ymrtest;
using kvo::api::RasterDataImportConfig;

namespace {

// The bytes are read untranslated, so header offsets and sizes can be checked on the result. A
// file that cannot be opened gives an empty string, which callers catch with a size check.
std::string fileBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// The little-endian 32-bit word number index, counted from after the four magic bytes: index 6 is
// bytes 28 to 31. The string must reach that far; nothing here checks it.
uint32_t word(const std::string& bytes, int index)
{
    uint32_t v = 0;
    for (int i = 0; i < 4; ++i) {
        // The cast to uint8_t comes first because char may be signed: a byte of 0x80 or more would
        // otherwise be sign-extended and set the higher bits.
        v |= uint32_t(uint8_t(bytes[4 + index * 4 + i])) << (8 * i);
    }
    return v;
}

// The GDAL geotransform of a file.
std::vector<double> geoTransform(const std::string& path)
{
    GDALDatasetH ds = GDALOpen(path.c_str(), GA_ReadOnly);
    // The zeros remain when the file does not open, so a missing mosaic fails the comparison with
    // the expected transform instead of stopping the test run.
    std::vector<double> gt(6, 0.0);
    if (ds) {
        GDALGetGeoTransform(ds, gt.data());
        GDALClose(ds);
    }
    return gt;
}

// Heights grow with both x and y, so the lowest cell of a tile is its upper left one and the
// highest its lower right one. The steps of a half are exact in Float32 at these sizes, which lets
// the tests compare without a tolerance.
double heightAt(int x, int y)
{
    return x + 0.5 * y;
}

} // namespace

// Follows one raster through the import: 5000 x 3000 cells become 3 x 2 tiles, whose rows are
// checked against heightAt(), and the mosaic over them is then read cell by cell through GDAL.
TEST_F(RasterFixture, HeightGridBecomesGridsRowsAndAMosaicThatGdalReads)
{
    rastertest::Raster r = utm(5000, 3000, 1, GDT_Float32);
    r.hasNoData = true;
    r.noData = -9999;
    // The no-data cell lies in the first tile. Taken for a height it would pull that tile's MinZ
    // down to 2 * -9999 + 10 = -19988 instead of 10.
    r.value = [](int x, int y, int) { return x == 7 && y == 9 ? -9999.0 : heightAt(x, y); };
    const std::string file = path("dem.tif");
    ASSERT_TRUE(rastertest::writeGeoTiff(file, r));

    auto c = connectOne(file);
    ASSERT_TRUE(c);
    EXPECT_EQ(c->targetClassName, L"TerrainSurfaces");
    // A stored height is 2 * h + 10, so the order matters: shifting before scaling would give 2 *
    // h + 20.
    c->scaling[2] = 2;
    c->offset[2] = 10;
    uint64_t inserted = 0;
    ASSERT_TRUE(c->import(nullptr, &inserted, nullptr, nullptr, true));
    EXPECT_EQ(inserted, 6u);

    const auto rows = tiles(L"TerrainSurfaces");
    ASSERT_EQ(rows.size(), 6u);
    // The tiles are cut at 2048 cells and the last ones take what is left: 5000 = 2048 + 2048 +
    // 904 and 3000 = 2048 + 952.
    const int64_t widths[] = {2048, 2048, 904}, heights[] = {2048, 952};
    for (size_t i = 0; i < rows.size(); ++i) {
        // Rows are expected in the order of the tiles, column fastest: i = 4 is column 1, row 1.
        const int col = static_cast<int>(i % 3), row = static_cast<int>(i / 3);
        SCOPED_TRACE(i);
        EXPECT_EQ(rows[i].uri, std::wstring(c->getResourcePath()) + L"2_" + std::to_wstring(col) + L"_" +
                                   std::to_wstring(row) + L".ymrgrd");
        EXPECT_EQ(rows[i].cellsX, widths[col]);
        EXPECT_EQ(rows[i].cellsY, heights[row]);
        // Two triangles to a cell. The first tile counts its no-data cell too.
        EXPECT_EQ(rows[i].triangles, 2 * widths[col] * heights[row]);
        // Heights scaled and shifted; the no-data cell is no height.
        const int x0 = col * 2048, y0 = row * 2048;
        // For the tile at column 1, row 1 the first cell is (2048, 2048) with height 3072, stored
        // as 6154; its last cell (4095, 2999) has 5594.5, stored as 11199.
        EXPECT_DOUBLE_EQ(rows[i].minZ, 2 * heightAt(x0, y0) + 10);
        EXPECT_DOUBLE_EQ(rows[i].maxZ, 2 * heightAt(x0 + widths[col] - 1, y0 + heights[row] - 1) + 10);
        EXPECT_EQ(rows[i].orientation(0, 2), 500000.0 + x0);
        // Raster rows run south, so the northing of a tile's corner falls as its row number grows.
        EXPECT_EQ(rows[i].orientation(1, 2), 5000000.0 - y0);
    }

    const std::string mosaic = kvo::W2U(std::wstring(c->getAbsResourcePath())) + "_terrain_surface_.vrt";
    int w = 0, h = 0;
    const std::vector<double> cells = rastertest::readBand(mosaic, 1, &w, &h);
    ASSERT_EQ(w, 5000);
    ASSERT_EQ(h, 3000);
    ASSERT_EQ(cells.size(), 5000u * 3000u);
    EXPECT_EQ(geoTransform(mosaic), (std::vector<double>{500000, 1, 0, 5000000, 0, -1}));
    // The cells chosen lie at the raster's first and last corner, on both sides of the seam at
    // column 2048, and inside tiles of the second row, so a tile placed wrongly in the mosaic
    // shows up.
    for (auto [x, y] : {std::pair{0, 0}, {2047, 2047}, {2048, 0}, {4999, 2999}, {4100, 2100}, {1234, 2500}}) {
        SCOPED_TRACE(std::to_string(x) + "," + std::to_string(y));
        EXPECT_DOUBLE_EQ(cells[size_t(y) * 5000 + x], 2 * heightAt(x, y) + 10);
    }
    // The no-data cell reads as the library's own marker, neither the source's -9999 nor a value
    // that was scaled and shifted.
    EXPECT_EQ(cells[size_t(9) * 5000 + 7], double(kvo::IImage::NoDataValue));
}

TEST_F(RasterFixture, AnOddSizedHeightGridKeepsItsCellsAndAnUnchangedOneKeepsItsRows)
{
    // 2101 x 33 cells: a tile of 2048 columns and one of 53.
    rastertest::Raster r = utm(2101, 33, 1, GDT_Float32);
    r.value = [](int x, int y, int) { return heightAt(x, y); };
    const std::string file = path("odd.tif");
    ASSERT_TRUE(rastertest::writeGeoTiff(file, r));
    auto c = connectOne(file);
    ASSERT_TRUE(c);
    uint64_t inserted = 0, updated = 0, removed = 0;
    ASSERT_TRUE(c->import(nullptr, &inserted, &updated, &removed, true));
    EXPECT_EQ(inserted, 2u);
    const auto rows = tiles(L"TerrainSurfaces");
    ASSERT_EQ(rows.size(), 2u);
    // 2101 - 2048 = 53: the odd width is kept, not rounded to an even number of cells.
    EXPECT_EQ(rows[1].cellsX, 53);
    EXPECT_EQ(rows[1].cellsY, 33);
    EXPECT_DOUBLE_EQ(rows[1].box.max[0], 500000.0 + 2101) << "the footprint ends with the raster";
    EXPECT_DOUBLE_EQ(rows[1].box.min[1], 5000000.0 - 33);

    const std::string mosaic = kvo::W2U(std::wstring(c->getAbsResourcePath())) + "_terrain_surface_.vrt";
    int w = 0, h = 0;
    const std::vector<double> cells = rastertest::readBand(mosaic, 1, &w, &h);
    ASSERT_EQ(w, 2101);
    ASSERT_EQ(h, 33);
    for (int y : {0, 32}) {
        // Source column 2100 is column 52, the last one, of the second tile. The expected heights
        // are 2100 in row 0 and 2116 in row 32.
        EXPECT_DOUBLE_EQ(cells[size_t(y) * w + 2100], heightAt(2100, y)) << "the last column is heights";
    }

    // The same file again: every row stays, with its id.
    std::vector<int64_t> before;
    {
        // The query object lives in a block of its own, so it is gone before the second import
        // writes to the same class.
        kvo::TerrainBase o(model->Db(), L"TerrainSurfaces");
        o.querySequential();
        while (o.readNext()) {
            before.push_back(o.getID());
        }
    }
    // The first import left inserted at 2. Cleared counters make the checks below speak of the
    // second run alone.
    inserted = updated = removed = 0;
    ASSERT_TRUE(c->import(nullptr, &inserted, &updated, &removed, true));
    EXPECT_EQ(inserted, 0u);
    EXPECT_EQ(removed, 0u);
    std::vector<int64_t> after;
    {
        kvo::TerrainBase o(model->Db(), L"TerrainSurfaces");
        o.querySequential();
        while (o.readNext()) {
            after.push_back(o.getID());
        }
    }
    // Equal ids in equal order show that the rows were kept. Deleting them and inserting equal
    // ones would keep the number of rows but could change the ids.
    EXPECT_EQ(after, before);
}

namespace {

// A smooth colour image: channels that change slowly over the cells, alpha 255.
uint8_t channel(int x, int y, int band)
{
    // Each result fits a byte: band 0 reaches 255 at x = 1000, band 1 ends at 254 for y = 599, and
    // band 2 swings between 28 and 228. The slow change matters, since the limits on the
    // compression error further down count on it.
    switch (band) {
    case 0:
        return static_cast<uint8_t>(x * 255 / 1000);
    case 1:
        return static_cast<uint8_t>(y * 255 / 600);
    case 2:
        return static_cast<uint8_t>(128 + 100 * std::sin((x + y) / 90.0));
    default:
        return 255;
    }
}

} // namespace

// Each case writes a four-band image, imports it and checks the tile three ways: by its header, by
// decoding its largest level, and byte for byte against a chain built here from the expected
// cells.
TEST_F(RasterFixture, TextureTilesAreDdsWithMipMapsThatDecodeBack)
{
    struct Case
    {
        // Names the case's .tif and .dds files as well, so it must be unique and fit in a path.
        const char* name;
        int width;
        int classification;
        bool alpha;      // the fourth band is alpha to GDAL; else near infrared of low values
        uint32_t fourCC; // 0: uncompressed 32-bit colour
        bool holeBelow;  // transparent cells first met below the rows read first
    } cases[] = {
        // The last tile column is widened to a multiple of 4 with transparent cells.
        {"odd width", 1001, 0, true, 0x35545844, false},
        {"opaque", 1000, 0, true, 0x31545844, false},
        {"uncompressed", 1000, 3, true, 0, false},
        // Read as colour alone: opaque, whatever the infrared band holds.
        {"red, green, blue and near infrared", 1000, 0, false, 0x31545844, false},
        {"transparent low down", 1000, 0, true, 0x35545844, true},
        {"uncompressed, transparent low down", 1000, 3, true, 0, true},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        rastertest::Raster r = utm(k.width, 600, 4, GDT_Byte);
        // With the photometric kind given, the fourth band is just an extra one until ALPHA=YES
        // marks it as alpha. The near infrared case depends on that.
        r.options = {"PHOTOMETRIC=RGB"};
        if (k.alpha) {
            r.options.push_back("ALPHA=YES");
        }
        // What a cell of the tile holds (columns past the image are transparent).
        const auto cell = [&k](int x, int y, int b) {
            // The expected cell. Past the image all four bands are 0, while in the hole the alpha
            // is 0 and the colours stay. The hole's edges, x = 8 and y = 400, are multiples of 4,
            // so they fall between compression blocks.
            return x >= k.width ? 0 : b == 3 && k.holeBelow && x < 8 && y >= 400 ? 0 : channel(x, y, b);
        };
        // The file differs from the expected tile in one case: the infrared band holds 40 where
        // the tile must have alpha 255. If the import took that band for alpha, the tile would
        // come out nearly transparent.
        r.value = [&k, cell](int x, int y, int b) { return b == 3 && !k.alpha ? 40 : cell(x, y, b); };
        const std::string file = path(std::string(k.name) + ".tif");
        ASSERT_TRUE(rastertest::writeGeoTiff(file, r));
        auto c = connectOne(file);
        ASSERT_TRUE(c);
        EXPECT_EQ(c->targetClassName, L"TerrainTextures");
        EXPECT_EQ(c->colorMode, k.alpha ? 4 : 3);
        // Keeps the whole raster, so that cell (0, 0) of the tile is cell (0, 0) of the file.
        c->clipToModelExtent = false;
        c->imageClassification = k.classification;
        ASSERT_TRUE(c->import(nullptr, nullptr, nullptr, nullptr, true));

        const auto rows = tiles(L"TerrainTextures");
        ASSERT_FALSE(rows.empty());
        // The rows of earlier cases stay in the model, so this case's row is taken from the end.
        const TileRow& t = rows.back();
        // Rounds the width up to whole blocks of 4: 1001 becomes 1004, while 1000 stays. The
        // height of 600 is a multiple of 4 already.
        const unsigned w = (k.width + 3) / 4 * 4, h = 600;
        EXPECT_EQ(t.cellsX, w);
        EXPECT_EQ(t.cellsY, h);
        const std::string dds = fileBytes(resource(t.uri));
        // The header with its magic takes 128 bytes. Asserting the size first is what makes the
        // word() calls below stay within the string.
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
        // The exact size shows that the levels named in the header are there and that nothing
        // follows them.
        EXPECT_EQ(dds.size(), 128 + kvo::IImage::ChainSize(format, w, h, levels));

        std::vector<uint8_t> pixels(size_t(w) * h * 4);
        // The largest level comes first in the file, directly after the header.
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
                    const int want = cell(int(x), int(y), b);
                    // The subtraction is done in int, so a decoded value below the wanted one
                    // gives a negative number for abs() and does not wrap round.
                    const int err = std::abs(pixels[(size_t(y) * w + x) * 4 + b] - want);
                    sum += err;
                    worst = std::max(worst, err);
                }
            }
        }
        if (format == kvo::IImage::RGBA8) {
            EXPECT_EQ(worst, 0);
        } else {
            // Block compression loses detail, so two limits apply: the mean catches a general
            // shift, and the worst cell catches a single bad block that a mean over some 2.4
            // million values would hide.
            EXPECT_LT(sum / (double(w) * h * 4), 2.0);
            EXPECT_LE(worst, 24);
        }

        // The whole file is the one-piece chain of the cells the tile should hold.
        const auto tile = kvo::ImageUtil::CreateImage(w, h, kvo::IImage::RGBA8, 1);
        for (unsigned y = 0; y < h; ++y) {
            for (unsigned x = 0; x < w; ++x) {
                for (int b = 0; b < 4; ++b) {
                    tile->rowBytes(y)[x * 4 + b] = static_cast<uint8_t>(cell(int(x), int(y), b));
                }
            }
        }
        // Derived from the expected cells and not from the case, so the chain is made with the
        // alpha setting that fits them: the odd width and the cases with a hole are not opaque.
        const bool opaque = kvo::ImageUtil::ComputeAlphaHint(*tile) == kvo::ImageUtil::AlphaOpaque;
        const std::string expected = path(std::string(k.name) + ".dds");
        ASSERT_TRUE(kvo::api::writeDds(*kvo::ImageUtil::CreateMipmaps(*tile, format, !opaque),
                                       QString::fromStdString(expected).toStdWString()));
        // Compared as a bool, because a failing EXPECT_EQ would print the bytes of both files.
        EXPECT_TRUE(fileBytes(expected) == dds) << "the file differs from the chain made in one piece";
    }
}

// A height grid whose coordinate system has a vertical part in another unit than its plane (as
// gdal_translate -a_srs EPSG:h+v writes it): the rows' heights are metres of the vertical unit,
// and the mosaic names it, as GDAL reads it from the source.
TEST_F(RasterFixture, HeightsAreInTheUnitOfTheVerticalSystem)
{
    struct Case
    {
        const char* system;
        double x0, y0; // where the grid lies in the system's plane
    } cases[] = {
        {"EPSG:32632+6360", 500000, 5000000}, // metres, heights in US survey feet
        {"EPSG:2227+5703", 6000000, 2100000}, // US survey feet, heights in metres
        {"EPSG:32632+5703", 500000, 5000000}, // metres both
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.system);
        // Two tiles, so that a mosaic describes them.
        rastertest::Raster r = utm(2050, 2, 1, GDT_Float32);
        r.originX = k.x0;
        r.originY = k.y0;
        // Heights depend on the column alone and run from 100 to 2149 over the 2050 columns, so
        // the first tile holds the lowest and the second the highest.
        r.value = [](int x, int, int) { return 100.0 + x; };
        // The name takes four digits of the code and the easting: the first case gives
        // 3263_500000.000000.tif. The third case has the same name and writes that file anew.
        const std::string file =
            path(std::string(k.system).substr(5, 4) + "_" + std::to_string(k.x0) + ".tif");
        ASSERT_TRUE(rastertest::writeGeoTiff(file, r));
        // The system is set on the finished file and replaces the plain UTM one that utm() asked
        // for.
        GDALDatasetH ds = GDALOpen(file.c_str(), GA_Update);
        ASSERT_TRUE(ds);
        OGRSpatialReferenceH srs = OSRNewSpatialReference(nullptr);
        ASSERT_EQ(OSRSetFromUserInput(srs, k.system), OGRERR_NONE);
        GDALSetSpatialRef(ds, srs);
        GDALClose(ds);
        // GDAL's metres per height unit of the file.
        ds = GDALOpen(file.c_str(), GA_ReadOnly);
        ASSERT_TRUE(ds);
        // The system returned by GDALGetSpatialRef() belongs to the dataset and goes with it on
        // closing, hence the clone.
        OGRSpatialReferenceH read = OSRClone(GDALGetSpatialRef(ds));
        GDALClose(ds);
        // The expected factor is what GDAL reads back from the file, so the test holds the import
        // to GDAL's view of the unit and not to a constant of its own.
        const double metres = OSRGetTargetLinearUnits(read, "VERT_CS", nullptr);
        OSRDestroySpatialReference(read);
        OSRDestroySpatialReference(srs);
        ASSERT_GT(metres, 0);

        auto c = connectOne(file);
        ASSERT_TRUE(c);
        c->clipToModelExtent = false;
        ASSERT_TRUE(c->import(nullptr, nullptr, nullptr, nullptr, true)) << kvo::W2U(c->importError());
        const auto rows = tiles(L"TerrainSurfaces");
        ASSERT_EQ(rows.size(), 2u);
        // With heights in US survey feet, 100 units are about 30.48006 m; with heights in metres
        // the factor is 1 and the number stays.
        EXPECT_NEAR(rows[0].minZ, 100 * metres, 1e-9);
        EXPECT_NEAR(rows[1].maxZ, 2149 * metres, 1e-9);
        const std::string mosaic = kvo::W2U(std::wstring(c->getAbsResourcePath())) + "_terrain_surface_.vrt";
        ds = GDALOpen(mosaic.c_str(), GA_ReadOnly);
        ASSERT_TRUE(ds);
        const std::string unit = GDALGetRasterUnitType(GDALGetRasterBand(ds, 1));
        GDALClose(ds);
        EXPECT_EQ(unit, metres == 1 ? "m" : "usft");
        // Removes this case's rows, so that the count of 2 holds again in the next one.
        c->removeFeatures(nullptr, nullptr);
    }
}

// A height grid whose coordinate system has no vertical part and whose band names its unit (GDAL's
// unit type): the heights are in that unit, also across the files of a mosaic; a vertical
// system, read from the file or typed as a compound code, says the unit instead.
TEST_F(RasterFixture, HeightsTakeTheBandsUnitWhereNoVerticalSystemNamesOne)
{
    // The two feet differ by about 6e-7 m, which over 100 units makes 6e-5 m. The tolerance of
    // 1e-9 below therefore tells them apart.
    const double foot = 0.3048, surveyFoot = 1200.0 / 3937.0;
    struct Case
    {
        const char* bandUnit; // "" names none
        const char* system;   // written into the file
        const wchar_t* typed; // typed as the source's system; null keeps the file's
        double metres;        // per height unit
        const char* mosaicUnit;
        // Whether the import leaves a note. It does for a unit it does not know, which is read as
        // metres, and for a band unit that a vertical system overrules.
        bool noted;
    } cases[] = {
        {"ft", "EPSG:32632", nullptr, foot, "ft", false},
        {"US survey foot", "EPSG:32632", nullptr, surveyFoot, "usft", false},
        {"metre", "EPSG:32632", nullptr, 1, "m", false},
        {"", "EPSG:32632", nullptr, 1, "m", false},
        {"furlong", "EPSG:32632", nullptr, 1, "m", true},
        {"ft", "EPSG:32632+5703", nullptr, 1, "m", true}, // the vertical system wins, and says so
        {"", "EPSG:32632", L"EPSG:32632+6360", surveyFoot, "usft", false},
        {"ft", "EPSG:32632", L"epsg:32632+EPSG:6360", surveyFoot, "usft", true},
    };
    // Numbers the file pairs, so that no case meets the files of an earlier one.
    int n = 0;
    for (const Case& k : cases) {
        SCOPED_TRACE(std::string(k.bandUnit) + " " + k.system + " " + (k.typed ? kvo::W2U(k.typed) : ""));
        // Two files of one mosaic, a tile and a half wide each.
        std::vector<std::string> files;
        for (int part = 0; part < 2; ++part) {
            rastertest::Raster r = utm(3000, 2, 1, GDT_Float32);
            // The second file begins where the first ends, and its heights go on from there: 100
            // to 3099, then 3100 to 6099.
            r.originX += 3000 * part;
            r.value = [part](int x, int, int) { return 100.0 + x + 3000 * part; };
            files.push_back(path("unit" + std::to_string(n) + "_" + std::to_string(part) + ".tif"));
            ASSERT_TRUE(rastertest::writeGeoTiff(files.back(), r));
            GDALDatasetH ds = GDALOpen(files.back().c_str(), GA_Update);
            ASSERT_TRUE(ds);
            OGRSpatialReferenceH srs = OSRNewSpatialReference(nullptr);
            ASSERT_EQ(OSRSetFromUserInput(srs, k.system), OGRERR_NONE);
            GDALSetSpatialRef(ds, srs);
            OSRDestroySpatialReference(srs);
            GDALSetRasterUnitType(GDALGetRasterBand(ds, 1), k.bandUnit);
            GDALClose(ds);
        }
        ++n;
        auto configs = connect(files);
        ASSERT_EQ(configs.size(), 1u) << "the files are one mosaic";
        auto c = configs.front();
        c->clipToModelExtent = false;
        if (k.typed) {
            // Set between connecting and importing: the files are joined by what they say
            // themselves, and the typed system takes effect in the import.
            c->sourceCoordSys = k.typed;
        }
        ASSERT_TRUE(c->import(nullptr, nullptr, nullptr, nullptr, true)) << kvo::W2U(c->importError());
        const auto rows = tiles(L"TerrainSurfaces");
        // The 6000 joined columns make tiles of 2048, 2048 and 1904. Tiled one by one, the two
        // files would give four. The middle tile crosses the seam at column 3000.
        ASSERT_EQ(rows.size(), 3u);
        EXPECT_NEAR(rows[0].minZ, 100 * k.metres, 1e-9);
        EXPECT_NEAR(rows[2].maxZ, 6099 * k.metres, 1e-9);
        EXPECT_EQ(rows[0].orientation(0, 2), 500000.0) << "the plane keeps its place";
        EXPECT_EQ(!c->importNotes().empty(), k.noted);
        const std::string mosaic = kvo::W2U(std::wstring(c->getAbsResourcePath())) + "_terrain_surface_.vrt";
        GDALDatasetH ds = GDALOpen(mosaic.c_str(), GA_ReadOnly);
        ASSERT_TRUE(ds);
        EXPECT_EQ(std::string(GDALGetRasterUnitType(GDALGetRasterBand(ds, 1))), k.mosaicUnit);
        GDALClose(ds);
        c->removeFeatures(nullptr, nullptr);
    }
}

// Files whose bands are in different units are not one mosaic: each keeps its own.
TEST_F(RasterFixture, FilesInDifferentHeightUnitsAreNotOneMosaic)
{
    std::vector<std::string> files;
    for (const char* unit : {"ft", "m"}) {
        rastertest::Raster r = utm(16, 16, 1, GDT_Float32);
        // files.size() is 0 and then 1, so the second grid starts 16 m further east and touches
        // the first. The grids match in size, type and system, which leaves the unit as what
        // separates them.
        r.originX += 16 * files.size();
        files.push_back(path(std::string("in_") + unit + ".tif"));
        ASSERT_TRUE(rastertest::writeGeoTiff(files.back(), r));
        GDALDatasetH ds = GDALOpen(files.back().c_str(), GA_Update);
        ASSERT_TRUE(ds);
        GDALSetRasterUnitType(GDALGetRasterBand(ds, 1), unit);
        GDALClose(ds);
    }
    EXPECT_EQ(connect(files).size(), 2u);
}

// A compound code typed as the source's system that names no system says why.
TEST_F(RasterFixture, ATypedCompoundCodeThatIsNoSystemSaysWhy)
{
    rastertest::Raster r = utm(16, 16, 1, GDT_Float32);
    ASSERT_TRUE(rastertest::writeGeoTiff(path("dem.tif"), r));
    auto c = connectOne(path("dem.tif"));
    ASSERT_TRUE(c);
    // The pairs go through the ways a compound code fails: a first part that is vertical, a second
    // that is not, a number that names nothing, and a first part that is compound already.
    // Fragments of the message are compared.
    for (const auto& [typed, why] :
         {std::pair{L"EPSG:5783+25832", L"must be a horizontal system"},
          {L"EPSG:25832+4326", L"must be a vertical system; EPSG:4326 (WGS 84)"},
          {L"EPSG:25832+999999", L"EPSG:999999 is no coordinate system"},
          {L"EPSG:7415+5783", L"EPSG:7415 (Amersfoort / RD New + NAP height) is not"}}) {
        SCOPED_TRACE(kvo::W2U(typed));
        // One configuration serves all the codes, so importError() has to tell of the latest run;
        // an error kept from the first would lack the next one's words.
        c->sourceCoordSys = typed;
        EXPECT_FALSE(c->import(nullptr, nullptr, nullptr, nullptr, true));
        EXPECT_NE(c->importError().find(why), std::wstring::npos) << kvo::W2U(c->importError());
        EXPECT_TRUE(tiles(L"TerrainSurfaces").empty());
    }
}

TEST_F(RasterFixture, AnInvalidBandImportsNothing)
{
    ASSERT_TRUE(rastertest::writeGeoTiff(path("rgb.tif"), utm(16, 16, 3, GDT_Byte)));
    auto c = connectOne(path("rgb.tif"));
    ASSERT_TRUE(c);
    c->colorMode = 1;
    // The file has 3 bands, so band 5 is out of range; the message gives both numbers as "5 / 3".
    // The connection itself was fine, so the choice of bands is checked at import.
    c->grayBand = 5;
    EXPECT_FALSE(c->import(nullptr, nullptr, nullptr, nullptr, true));
    // The reason must reach both places: the log, as a warning, and the text the configuration
    // hands to its caller.
    EXPECT_TRUE(log.contains(kvo::log::Warn, "invalid band number #0: 5 / 3"));
    EXPECT_NE(c->importError().find(L"invalid band number #0: 5 / 3"), std::wstring::npos);
    EXPECT_TRUE(tiles(L"TerrainTextures").empty());
    EXPECT_FALSE(c->hasBeenImported());
}

TEST_F(RasterFixture, AnOffsetMovesTheTilesAndTheirRows)
{
    ASSERT_TRUE(rastertest::writeGeoTiff(path("rgb.tif"), utm(16, 8, 3, GDT_Byte)));
    auto c = connectOne(path("rgb.tif"));
    ASSERT_TRUE(c);
    c->clipToModelExtent = false;
    c->offset = ymr::Vec<3, double>{{100, 200, 0}};
    ASSERT_TRUE(c->import(nullptr, nullptr, nullptr, nullptr, true));
    const auto rows = tiles(L"TerrainTextures");
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].orientation(0, 2), 500100.0);
    EXPECT_EQ(rows[0].orientation(1, 2), 5000200.0);
    // The offset shifts the placement and leaves the cell size at 1 m.
    EXPECT_EQ(rows[0].orientation(0, 0), 1.0);
    // The placement moves the footprint once, into the same place as the cells.
    EXPECT_EQ(rows[0].box, ymr::makeBox2d(500100, 5000192, 500116, 5000200));
}

TEST_F(RasterFixture, AClippedHeightMosaicDescribesTheClippedRegion)
{
    rastertest::Raster r = utm(3000, 2500, 1, GDT_Float32);
    r.value = [](int x, int y, int) { return heightAt(x, y); };
    ASSERT_TRUE(rastertest::writeGeoTiff(path("dem.tif"), r));
    // The model: 2100 x 100 m from (500300, 4998000), cells 300..2400 and 1900..2000.
    model->setBoundary(kvo::GeometryBuffer::FromBBox(ymr::makeBox2d(500300.5, 4998000, 502400, 4998100)));
    auto c = connectOne(path("dem.tif"));
    ASSERT_TRUE(c);
    c->clipToModelExtent = true;
    ASSERT_TRUE(c->import(nullptr, nullptr, nullptr, nullptr, true));
    const auto rows = tiles(L"TerrainSurfaces");
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].cellsX, 2048);
    EXPECT_EQ(rows[1].cellsX, 52); // 2100 cells, the last tile's width even
    EXPECT_EQ(rows[0].cellsY, 100);
    // The boundary begins at 500300.5, in the middle of cell 300. That cell is kept whole, so the
    // tile starts at its edge and not at the boundary.
    EXPECT_EQ(rows[0].orientation(0, 2), 500300.0);
    // 1900 rows below the raster's top: 5000000 - 1900.
    EXPECT_EQ(rows[0].orientation(1, 2), 4998100.0);

    const std::string mosaic = kvo::W2U(std::wstring(c->getAbsResourcePath())) + "_terrain_surface_.vrt";
    int w = 0, h = 0;
    const auto cells = rastertest::readBand(mosaic, 1, &w, &h);
    EXPECT_EQ(w, 2100);
    EXPECT_EQ(h, 100);
    EXPECT_EQ(geoTransform(mosaic), (std::vector<double>{500300, 1, 0, 4998100, 0, -1}));
    ASSERT_EQ(cells.size(), 2100u * 100u);
    // The mosaic counts from the clipped corner: its cell (0, 0) is source cell (300, 1900) with
    // height 1250, and its last one is (2399, 1999) with 3398.5. Equality is exact, so the heights
    // were copied and not resampled.
    EXPECT_EQ(cells[0], heightAt(300, 1900));
    EXPECT_EQ(cells[99 * 2100 + 2099], heightAt(2399, 1999));
}

// Imports once, then runs the same configuration into a cancel and into a write error. After each,
// the rows and the folder must be as the first run left them.
TEST_F(RasterFixture, ACancelledOrFailedImportKeepsTheEarlierTilesAndRows)
{
    ASSERT_TRUE(rastertest::writeGeoTiff(path("big.tif"), utm(4096, 2100, 3, GDT_Byte)));
    auto c = connectOne(path("big.tif"));
    ASSERT_TRUE(c);
    c->clipToModelExtent = false;
    ASSERT_TRUE(c->import(nullptr, nullptr, nullptr, nullptr, true));
    const auto before = tiles(L"TerrainTextures");
    const std::string folder = kvo::W2U(std::wstring(c->getAbsResourcePath()));
    const std::string files = dumpFolder(kvo::U2W(folder));
    ASSERT_EQ(before.size(), 4u);

    // The user cancels as soon as the tiling shows its progress.
    kvo::Progress::Listener cancel;
    cancel.started = [](const kvo::Progress& p) {
        // The cancel hangs on this text. If the description changed, nothing would be cancelled,
        // and the import would succeed and fail the check below.
        if (p.description() == L"Creating raster tiles...") {
            // The listener gets the progress as const, while asking it to cancel changes it.
            const_cast<kvo::Progress&>(p).requestCancel();
        }
    };
    kvo::Progress::SetListener(cancel);
    EXPECT_FALSE(c->import(nullptr, nullptr, nullptr, nullptr, true));
    // The listener is set for the whole process. Left in place, it would cancel the next import
    // too, and that one has to fail on writing.
    kvo::Progress::SetListener({});
    EXPECT_TRUE(c->importWasCancelled());
    EXPECT_EQ(tiles(L"TerrainTextures").size(), 4u);
    EXPECT_EQ(tiles(L"TerrainTextures")[0].uri, before[0].uri);
    EXPECT_EQ(dumpFolder(kvo::U2W(folder)), files);

    // A tile that cannot be written: a file stands where the run stages its tiles.
    const std::string staging = folder.substr(0, folder.size() - 1) + ".staging";
    writeFile(kvo::U2W(staging), "in the way");
    EXPECT_FALSE(c->import(nullptr, nullptr, nullptr, nullptr, true));
    // The flag from the cancelled run before must not survive: this run failed, and a caller has
    // to be able to tell the two apart.
    EXPECT_FALSE(c->importWasCancelled());
    EXPECT_NE(c->importError().find(L"Could not write the tile 1_"), std::wstring::npos)
        << kvo::W2U(c->importError());
    EXPECT_EQ(tiles(L"TerrainTextures").size(), 4u);
    EXPECT_EQ(dumpFolder(kvo::U2W(folder)), files);
}

TEST_F(RasterFixture, SourcesThatBreakLeaveTheModelAsItWas)
{
    rastertest::Raster r = utm(3000, 3000, 1, GDT_Float32);
    r.value = [](int x, int y, int) { return heightAt(x, y); };
    ASSERT_TRUE(rastertest::writeGeoTiff(path("cut.tif"), r));
    ASSERT_TRUE(rastertest::writeGeoTiff(path("claim.tif"), utm(16, 16, 1, GDT_Int16)));
    // The header now claims a million by a million cells, about 2 TB of Int16, over the data of 16
    // x 16. The file is changed before it is connected, so connecting has to cope with the claim
    // and the import has to refuse it.
    ASSERT_TRUE(
        rastertest::patchTiffTags(path("claim.tif"), {{256, 1000000}, {257, 1000000}, {278, 1000000}}));
    auto cut = connectOne(path("cut.tif"));
    auto claim = connectOne(path("claim.tif"));
    ASSERT_TRUE(cut && claim);
    // Cut short after the provider read it.
    std::filesystem::resize_file(path("cut.tif"), std::filesystem::file_size(path("cut.tif")) * 2 / 3);
    // Built by hand and not through the provider, so the class and the system have to be set here.
    // What the file lacks is the georeference.
    auto loose = std::make_shared<RasterDataImportConfig>(model.get());
    rastertest::Raster plain = utm(16, 16, 1, GDT_Float32);
    plain.georeferenced = false;
    ASSERT_TRUE(rastertest::writeGeoTiff(path("loose.tif"), plain));
    loose->connectionString = kvo::U2W(path("loose.tif"));
    loose->targetClassName = L"TerrainSurfaces";
    loose->sourceCoordSys = L"UTM84-32N";
    // A copy, so it keeps the class and system of the other one and differs just in naming a file
    // that does not exist.
    auto gone = std::make_shared<RasterDataImportConfig>(*loose);
    gone->connectionString = kvo::U2W(path("gone.tif"));

    // Taken before the first of the failing imports, so each case is compared with the untouched
    // class, and a row left by one would show in those after it too.
    const std::string snapshot = dumpClass(model->Db(), L"TerrainSurfaces");
    for (const auto& [name, config, says] : {std::tuple{"cut", cut, "Could not read the raster's cells"},
                                             std::tuple{"claim", claim, "Could not read the raster's cells"},
                                             std::tuple{"not georeferenced", loose, "is not geo-referenced"},
                                             std::tuple{"missing", gone, "Failed to access source data"}}) {
        SCOPED_TRACE(name);
        EXPECT_FALSE(config->import(nullptr, nullptr, nullptr, nullptr, true));
        EXPECT_TRUE(log.contains(kvo::log::Error, says));
        EXPECT_EQ(dumpClass(model->Db(), L"TerrainSurfaces"), snapshot);
        // A failed first import must not leave a resource folder behind, even when it broke off
        // after reading part of the cells.
        EXPECT_FALSE(kvo::File::Exists(config->getAbsResourcePath()));
    }
}
