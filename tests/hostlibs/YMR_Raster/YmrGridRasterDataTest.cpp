// Height grids written by the library and read back by GDAL through their companions.

#include "support/RasterFixtures.h"

#include "YMR_Core/MemoryImage.h"
#include "YMR_Core/SRSCoordSys.h"
#include "YMR_Core/StringUtils.h"
#include "YMR_Raster/YmrGridRasterData.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

using kvo::IImage;

TEST(YmrGridRasterData, GdalReadsTheGridItsPlacementAndItsCoordinateSystem)
{
    QTemporaryDir tmp;
    const std::string grid = tmp.path().toStdString() + "/2_0_1.ymrgrd";
    kvo::MemoryImage image(5, 3, IImage::Float32);
    for (unsigned y = 0; y < 3; ++y) {
        for (unsigned x = 0; x < 5; ++x) {
            // Each height tells its own column and row, so a swapped axis or a flipped row order
            // shows. Quarters are exact in a float, which allows the exact comparisons below.
            image.floatRow(y)[x] = x + 10.0f * y + 0.25f;
        }
    }
    image.floatRow(1)[2] = IImage::NoDataValue;
    ymr::Mat3d m = ymr::translation2d(500100, 5000200);
    m(0, 0) = 0.5, m(1, 1) = -0.5;
    const auto cs = kvo::SRSCoordSys::Create(L"UTM84-32N");
    ASSERT_TRUE(kvo::YmrGridRasterData::Save(kvo::U2W(grid), image, m, cs.get()));

    std::ifstream in(grid, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), {});
    // A header of 32 bytes and 15 cells of 4 bytes make 92, with no padding between rows.
    EXPECT_EQ(bytes.size(), 32u + 5 * 3 * 4);
    EXPECT_EQ(bytes.substr(0, 8), "YMRGRID1");
    // Width and height start at bytes 8 and 12, low byte first. Looking at one byte is enough for
    // sizes this small.
    EXPECT_EQ(bytes[8], 5);
    EXPECT_EQ(bytes[12], 3);

    // The test never writes this file: Save has to leave it beside the grid under the same base
    // name.
    const std::string vrt = tmp.path().toStdString() + "/2_0_1.vrt";
    int w = 0, h = 0;
    const std::vector<double> cells = rastertest::readBand(vrt, 1, &w, &h);
    ASSERT_EQ(cells.size(), 15u);
    EXPECT_EQ(w, 5);
    EXPECT_EQ(cells[0], 0.25);
    // Cells come row by row from the top, so row 2, column 4 is index 14 and holds 4 + 20 + 0.25.
    EXPECT_EQ(cells[2 * 5 + 4], 24.25);
    EXPECT_EQ(cells[1 * 5 + 2], double(IImage::NoDataValue));
    GDALDatasetH ds = GDALOpen(vrt.c_str(), GA_ReadOnly);
    ASSERT_TRUE(ds);
    double gt[6];
    ASSERT_EQ(GDALGetGeoTransform(ds, gt), CE_None);
    // GDAL orders the six numbers as origin x, cell width, rotation, origin y, rotation, cell
    // height, so the matrix's translation lands at 0 and 3 and its scales at 1 and 5.
    EXPECT_EQ(std::vector<double>(gt, gt + 6), (std::vector<double>{500100, 0.5, 0, 5000200, 0, -0.5}));
    int hasNoData = 0;
    EXPECT_EQ(GDALGetRasterNoDataValue(GDALGetRasterBand(ds, 1), &hasNoData), double(IImage::NoDataValue));
    EXPECT_TRUE(hasNoData);
    OGRSpatialReferenceH srs = GDALGetSpatialRef(ds);
    ASSERT_TRUE(srs);
    // The reference still belongs to the dataset, so it has to be read before GDALClose.
    EXPECT_STREQ(OSRGetAuthorityCode(srs, nullptr), "32632");
    GDALClose(ds);

    kvo::MemoryImage colour(4, 4, IImage::RGBA8);
    // Only heights can be saved as a grid: a colour image is refused by the return value, although
    // the path is writable.
    EXPECT_FALSE(kvo::YmrGridRasterData::Save(kvo::U2W(grid), colour, m, nullptr));
}
