// Rasters written with GDAL in the test, opened and read back through the raster library:
// what a raster reports, colour and height reads with their masks and no-data rules, and the
// inputs users get wrong.

#include "support/LogCapture.h"

#include "YMR_Core/Log.h"
#include "support/RasterFixtures.h"
#include "support/TiffPatch.h"

#include "YMR_Core/SRSCoordSys.h"
#include "YMR_Core/StringUtils.h"
#include "YMR_Raster/GdalCall.h"
#include "YMR_Raster/IRasterData.h"

#include <QTemporaryDir>

#include <gdal.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>

using kvo::IImage;
using kvo::IRasterData;

namespace {

// Fixture for rasters that are written as GeoTIFF into a temporary directory and opened again. A
// test takes a description from grid(), alters what it needs, and passes it to write(), or writes
// the file itself when it has to edit it with GDAL before opening. The log is captured for the
// length of a test so that error messages can be checked.
class GdalRasterDataTest : public ::testing::Test
{
protected:
    std::string path(const std::string& name) const { return m_tmp.path().toStdString() + "/" + name; }

    // A raster of 2 m cells in UTM zone 32N with its top left corner at (500000, 5000000). Tests
    // change single fields of the result.
    static rastertest::Raster grid(int w, int h, int bands, GDALDataType type)
    {
        rastertest::Raster r;
        r.width = w, r.height = h, r.bands = bands, r.type = type;
        r.originX = 500000, r.originY = 5000000, r.cellSize = 2, r.epsg = 32632;
        return r;
    }

    // Uses EXPECT because ASSERT cannot return from a function with a result. The pointer may
    // therefore be null, and callers assert it before use. A failed open prints the reason the
    // library gave.
    kvo::IRasterDataPtr write(const std::string& name, const rastertest::Raster& r)
    {
        EXPECT_TRUE(rastertest::writeGeoTiff(path(name), r));
        std::wstring reason;
        auto raster = IRasterData::Open(kvo::U2W(path(name)), &reason);
        EXPECT_TRUE(raster) << kvo::W2U(reason);
        return raster;
    }

    // Coordinates count from the corner of the image that was read, not from the raster's.
    static uint32_t pixel(const kvo::IImagePtr& image, unsigned x, unsigned y) { return image->row(y)[x]; }
    // Red is in the lowest byte. Alpha is made unsigned before the shift, since 255 << 24 does not
    // fit a signed int.
    static uint32_t rgba(int r, int g, int b, int a) { return r | g << 8 | b << 16 | uint32_t(a) << 24; }

    QTemporaryDir m_tmp;
    ymrtest::LogCapture log;
};

} // namespace

TEST_F(GdalRasterDataTest, ReportsSizeBandsPlacementAndCoordinateSystem)
{
    auto r = write("dem.tif", grid(30, 20, 1, GDT_Float32));
    ASSERT_TRUE(r);
    EXPECT_EQ(r->getSize(), (ymr::Vec<2, int64_t>{{30, 20}}));
    EXPECT_EQ(r->getBandCount(), 1u);
    EXPECT_EQ(r->getBandBitDepth(0), 32u);
    EXPECT_EQ(r->getBandSampleFormat(0), IRasterData::FloatingPoint);
    // Bands count from 0, so this asks for one that does not exist and gets a depth of 0 instead
    // of a failure.
    EXPECT_EQ(r->getBandBitDepth(1), 0u);
    EXPECT_EQ(r->getBandDescription(0), L"Gray");
    EXPECT_TRUE(r->isGeoReferenced());
    // Column 0 holds the step in x, column 1 the step in y and column 2 the origin. Rows run
    // south, hence the -2: cell (3, 4) lies at (500006, 4999992).
    const ymr::Mat3d m = r->getCellToWorld();
    EXPECT_EQ(m(0, 0), 2.0);
    EXPECT_EQ(m(1, 1), -2.0);
    EXPECT_EQ(m(0, 2), 500000.0);
    EXPECT_EQ(m(1, 2), 5000000.0);
    ASSERT_TRUE(r->getCoordSys());
    EXPECT_EQ(r->getCoordSys()->GetCode(), L"UTM84-32N");
    EXPECT_EQ(r->getSourceFiles(), std::vector<std::wstring>{kvo::U2W(path("dem.tif"))});

    // Without placement and coordinate system the raster still opens; both are just reported as
    // absent.
    rastertest::Raster loose = grid(4, 4, 3, GDT_Int16);
    loose.georeferenced = false;
    loose.epsg = 0;
    auto plain = write("plain.tif", loose);
    ASSERT_TRUE(plain);
    EXPECT_FALSE(plain->isGeoReferenced());
    EXPECT_FALSE(plain->getCoordSys());
    EXPECT_EQ(plain->getBandSampleFormat(2), IRasterData::SignedInteger);
    EXPECT_EQ(plain->getBandDescription(1), L"Undefined");
}

TEST_F(GdalRasterDataTest, ColourReadsMaskNoDataCellsKeyedColoursAndCellsPastTheRaster)
{
    rastertest::Raster r = grid(8, 6, 3, GDT_Byte);
    r.hasNoData = true;
    r.noData = 0;
    // Cell (2, 3) holds the no-data value in all three bands and cell (5, 1) the key colour.
    // Elsewhere the bands differ by one, so a mixed-up band order shows in the result.
    r.value = [](int x, int y, int b) {
        return x == 2 && y == 3 ? 0 : x == 5 && y == 1 ? 7 : 10 * x + y + b;
    };
    auto raster = write("rgb.tif", r);
    ASSERT_TRUE(raster);
    const ymr::Color key{7, 7, 7, 255};
    // Two columns and one row past the raster.
    auto image = raster->readImage(kvo::makeCellBox(4, 2, 10, 7), IImage::RGBA8, {0, 1, 2}, {}, &key);
    ASSERT_TRUE(image);
    // The box is half open: columns 4 to 9 and rows 2 to 6. Image pixel (0, 0) is cell (4, 2) with
    // 42, 43, 44, and pixel (3, 3) is cell (7, 5), the raster's last.
    EXPECT_EQ(image->width(), 6u);
    EXPECT_EQ(image->height(), 5u);
    EXPECT_EQ(pixel(image, 0, 0), rgba(42, 43, 44, 255));
    EXPECT_EQ(pixel(image, 3, 3), rgba(75, 76, 77, 255));
    EXPECT_EQ(pixel(image, 4, 0), 0u); // past the right edge
    EXPECT_EQ(pixel(image, 0, 4), 0u); // past the bottom
    // The bands are asked for in reverse, so cell (1, 1), which holds 11, 12, 13, must come back
    // as 13, 12, 11.
    auto masked = raster->readImage(kvo::makeCellBox(0, 0, 8, 6), IImage::RGBA8, {2, 1, 0}, {}, &key);
    ASSERT_TRUE(masked);
    EXPECT_EQ(pixel(masked, 2, 3) >> 24, 0u); // no-data
    EXPECT_EQ(pixel(masked, 5, 1) >> 24, 0u); // the key colour
    EXPECT_EQ(pixel(masked, 1, 1), rgba(13, 12, 11, 255));
    // A key with alpha 0 keys nothing.
    const ymr::Color none{7, 7, 7, 0};
    // Cell (5, 1) again, now read alone: with the key switched off it keeps its colour and full
    // alpha.
    EXPECT_EQ(
        pixel(raster->readImage(kvo::makeCellBox(5, 1, 6, 2), IImage::RGBA8, {0, 1, 2}, {}, &none), 0, 0),
        rgba(7, 7, 7, 255));
}

TEST_F(GdalRasterDataTest, GrayBandsWithAColourTableAreExpanded)
{
    rastertest::Raster r = grid(4, 4, 1, GDT_Byte);
    // The cells hold indexes into the colour table, 0 in even columns and 1 in odd ones.
    r.value = [](int x, int, int) { return x % 2; };
    ASSERT_TRUE(rastertest::writeGeoTiff(path("pal.tif"), r));
    GDALDatasetH ds = GDALOpen(path("pal.tif").c_str(), GA_Update);
    ASSERT_TRUE(ds);
    GDALColorTableH table = GDALCreateColorTable(GPI_RGB);
    const GDALColorEntry red{200, 10, 20, 255}, blue{0, 0, 255, 255};
    GDALSetColorEntry(table, 0, &red);
    GDALSetColorEntry(table, 1, &blue);
    GDALSetRasterColorTable(GDALGetRasterBand(ds, 1), table);
    GDALSetRasterColorInterpretation(GDALGetRasterBand(ds, 1), GCI_PaletteIndex);
    // The band keeps its own copy of the table, so this one is freed here.
    GDALDestroyColorTable(table);
    // Closing writes the table out; the raster must not be opened for reading before that.
    GDALClose(ds);
    auto raster = IRasterData::Open(kvo::U2W(path("pal.tif")));
    ASSERT_TRUE(raster);
    // The one band stands for red, green and blue alike, yet each channel must get its own part of
    // the table entry and not the index.
    auto image = raster->readImage(kvo::makeCellBox(0, 0, 4, 4), IImage::RGBA8, {0, 0, 0}, {}, nullptr);
    ASSERT_TRUE(image);
    EXPECT_EQ(pixel(image, 0, 2), rgba(200, 10, 20, 255));
    EXPECT_EQ(pixel(image, 1, 2), rgba(0, 0, 255, 255));
}

TEST_F(GdalRasterDataTest, HeightReadsMarkCellsWithoutHeightAndApplyTheBandScale)
{
    rastertest::Raster r = grid(5, 4, 1, GDT_Float32);
    r.hasNoData = true;
    r.noData = -9999;
    // The first three cells of the top row are the special ones: the band's no-data value, a value
    // the read will name, and NaN. The others hold x + 10 * y.
    r.value = [](int x, int y, int) {
        return x == 0 && y == 0 ? -9999.0 : x == 1 && y == 0 ? -1.0 : x == 2 && y == 0 ? NAN : x + 10.0 * y;
    };
    ASSERT_TRUE(rastertest::writeGeoTiff(path("h.tif"), r));
    GDALDatasetH ds = GDALOpen(path("h.tif").c_str(), GA_Update);
    ASSERT_TRUE(ds);
    // Heights become stored * 0.5 + 100. They are set through GDAL after writing, and reach the
    // file when the dataset is closed.
    GDALSetRasterScale(GDALGetRasterBand(ds, 1), 0.5);
    GDALSetRasterOffset(GDALGetRasterBand(ds, 1), 100);
    GDALClose(ds);
    auto raster = IRasterData::Open(kvo::U2W(path("h.tif")));
    ASSERT_TRUE(raster);
    // The extra no-data value of -1 is meant for the stored cells, before scaling: cell (1, 0)
    // would otherwise read as 99.5. The box is one column wider than the raster.
    auto image = raster->readImage(kvo::makeCellBox(0, 0, 6, 4), IImage::Float32, {0}, {-1.0f}, nullptr);
    ASSERT_TRUE(image);
    const float* top = image->floatRow(0);
    EXPECT_EQ(top[0], IImage::NoDataValue); // the band's no-data value
    EXPECT_EQ(top[1], IImage::NoDataValue); // one given with the read
    EXPECT_EQ(top[2], IImage::NoDataValue); // NaN
    EXPECT_EQ(top[3], 0.5f * 3 + 100);
    // Cell (4, 3) stores 34, which gives 117.
    EXPECT_EQ(image->floatRow(3)[4], 0.5f * 34 + 100);
    EXPECT_EQ(image->floatRow(3)[5], IImage::NoDataValue); // past the raster
}

TEST_F(GdalRasterDataTest, InputsThatAreNoUsableRasterSayWhy)
{
    // Not an image at all.
    std::ofstream(path("notes.tif")) << "these are notes, not pixels\n";
    std::wstring reason;
    EXPECT_FALSE(IRasterData::Open(kvo::U2W(path("notes.tif")), &reason));
    EXPECT_FALSE(reason.empty());
    EXPECT_FALSE(IRasterData::Open(kvo::U2W(path("missing.tif")), &reason));
    EXPECT_FALSE(reason.empty());

    auto raster = write("small.tif", grid(64, 64, 1, GDT_Byte));
    ASSERT_TRUE(raster);
    // Bands that do not exist, formats the reader does not give, regions without cells.
    EXPECT_FALSE(raster->readImage(kvo::makeCellBox(0, 0, 4, 4), IImage::Float32, {1}, {}, nullptr));
    // The message names the band as the caller counted it, from 0.
    EXPECT_TRUE(log.contains(kvo::log::Error, "no band 1"));
    // Block formats are not something a read can produce.
    EXPECT_FALSE(raster->readImage(kvo::makeCellBox(0, 0, 4, 4), IImage::DXT1, {0, 0, 0}, {}, nullptr));
    // Columns 4 to 4 hold no cell, though the rows do.
    EXPECT_FALSE(raster->readImage(kvo::makeCellBox(4, 4, 4, 8), IImage::RGBA8, {0, 0, 0}, {}, nullptr));
    // A region far larger than one read may take is refused before anything is allocated.
    EXPECT_FALSE(
        raster->readImage(kvo::makeCellBox(0, 0, 1 << 20, 1 << 20), IImage::RGBA8, {0, 0, 0}, {}, nullptr));

    // A file cut short: it opens, and the read of the missing cells fails.
    rastertest::Raster big = grid(512, 512, 1, GDT_Float32);
    big.value = [](int x, int y, int) { return x + y; };
    ASSERT_TRUE(rastertest::writeGeoTiff(path("cut.tif"), big));
    // Half the file is dropped. The first 64 of the 512 rows are an eighth of the cells and lie in
    // the part that remains, so that read works, while the one of the whole raster runs past the
    // end.
    std::filesystem::resize_file(path("cut.tif"), std::filesystem::file_size(path("cut.tif")) / 2);
    auto cut = IRasterData::Open(kvo::U2W(path("cut.tif")), &reason);
    ASSERT_TRUE(cut);
    EXPECT_TRUE(cut->readImage(kvo::makeCellBox(0, 0, 512, 64), IImage::Float32, {0}, {}, nullptr));
    EXPECT_FALSE(cut->readImage(kvo::makeCellBox(0, 0, 512, 512), IImage::Float32, {0}, {}, nullptr));
    EXPECT_TRUE(log.contains(kvo::log::Error, "Could not read the raster's cells"));

    // A header that claims a million by a million cells over a few bytes of data.
    ASSERT_TRUE(rastertest::writeGeoTiff(path("claim.tif"), grid(16, 16, 1, GDT_Byte)));
    // The TIFF tags are width (256), height (257) and rows per strip (278). Raising the last along
    // with the height keeps the image a single strip, as its rows all fit in one.
    ASSERT_TRUE(
        rastertest::patchTiffTags(path("claim.tif"), {{256, 1000000}, {257, 1000000}, {278, 1000000}}));
    auto claim = IRasterData::Open(kvo::U2W(path("claim.tif")), &reason);
    ASSERT_TRUE(claim);
    // Opening takes the size from the header without looking for the cells.
    EXPECT_EQ(claim->getSize(), (ymr::Vec<2, int64_t>{{1000000, 1000000}}));
    // The region itself is modest, 2048 * 2048 * 4 bytes or 16 MiB, unlike the one refused above
    // for its size.
    EXPECT_FALSE(claim->readImage(kvo::makeCellBox(0, 0, 2048, 2048), IImage::RGBA8, {0, 0, 0}, {}, nullptr));
}

// A local file that names a remote source (here a mosaic over a URL) reaches no network: the
// listening port on this machine sees no connection, and the read fails.
TEST_F(GdalRasterDataTest, AFileThatNamesAUrlReachesNoNetwork)
{
    const int server = ::socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_GE(server, 0);
    // The port stays 0, so the system picks a free one and the test cannot collide with another
    // process.
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof(address);
    ASSERT_EQ(::bind(server, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
    // No accept is needed: the system completes a connection to a listening socket by itself and
    // leaves it waiting, which poll() reports at the end.
    ASSERT_EQ(::listen(server, 4), 0);
    // Reads back the port that was picked; the URL below cannot be built earlier.
    ASSERT_EQ(::getsockname(server, reinterpret_cast<sockaddr*>(&address), &length), 0);
    const std::string url =
        "/vsicurl/http://127.0.0.1:" + std::to_string(ntohs(address.sin_port)) + "/dem.tif";

    std::ofstream(path("remote.vrt"))
        << "<VRTDataset rasterXSize=\"64\" rasterYSize=\"64\">\n"
        << "  <GeoTransform>500000, 1, 0, 5000000, 0, -1</GeoTransform>\n"
        << "  <VRTRasterBand dataType=\"Float32\" band=\"1\">\n"
        << "    <SimpleSource>\n"
        << "      <SourceFilename relativeToVRT=\"0\">" << url << "</SourceFilename>\n"
        << "      <SourceBand>1</SourceBand>\n"
        << "    </SimpleSource>\n"
        << "  </VRTRasterBand>\n"
        << "</VRTDataset>\n";
    std::wstring reason;
    auto raster = IRasterData::Open(kvo::U2W(path("remote.vrt")), &reason);
    // Refusing the file at once is as good as opening it and failing the read, so both outcomes
    // pass.
    if (raster) {
        EXPECT_FALSE(raster->readImage(kvo::makeCellBox(0, 0, 64, 64), IImage::Float32, {0}, {}, nullptr));
    }
    // The same URL given directly, without a file around it, must be refused when opening.
    EXPECT_FALSE(IRasterData::Open(kvo::U2W(url), &reason));
    pollfd waiting{server, POLLIN, 0};
    // Zero means that 200 ms went by with nothing waiting. The wait also catches a connection that
    // arrives a little late.
    EXPECT_EQ(::poll(&waiting, 1, 200), 0) << "a connection reached the local port";
    ::close(server);
}

TEST(GdalCacheLimit, BoundsTheBlockCacheWhileItLivesAndPutsItBack)
{
    const kvo::GdalCall registered;
    // The limit belongs to the whole process, so the value found here is put back at the end for
    // the tests that follow.
    const GIntBig own = GDALGetCacheMax64();
    const GIntBig before = GIntBig(64) << 20;
    // A known start of 64 MiB, which differs from each bound used below.
    GDALSetCacheMax64(before);
    {
        const kvo::GdalCacheLimit outer(GIntBig(8) << 20);
        EXPECT_EQ(GDALGetCacheMax64(), GIntBig(8) << 20);
        {
            // The smallest living bound decides: 32 MiB changes nothing under the outer 8, while
            // the 2 MiB after it lowers the limit.
            const kvo::GdalCacheLimit larger(GIntBig(32) << 20);
            EXPECT_EQ(GDALGetCacheMax64(), GIntBig(8) << 20) << "a smaller bound stays";
            const kvo::GdalCacheLimit smaller(GIntBig(2) << 20);
            EXPECT_EQ(GDALGetCacheMax64(), GIntBig(2) << 20);
        }
        // Only an upper bound is checked, so the limit may stay at 2 MiB or go back to 8 while the
        // outer object lives.
        EXPECT_LE(GDALGetCacheMax64(), GIntBig(8) << 20) << "bounded while one lives";
    }
    // Once the last bound is gone, the exact earlier value must return. The checks are EXPECTs, so
    // the line after this runs even if one fails.
    EXPECT_EQ(GDALGetCacheMax64(), before);
    GDALSetCacheMax64(own);
}
