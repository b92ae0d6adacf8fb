// Which rasters form one mosaic, and a mosaic of two tiles read across their seam.

#include "support/LogCapture.h"

#include "YMR_Core/Log.h"
#include "support/RasterFixtures.h"

#include "YMR_Core/StringUtils.h"
#include "YMR_Raster/MultiSourceRasterData.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

using kvo::IImage;
using kvo::IRasterData;
using kvo::MultiSourceRasterData;

namespace {

// Fixture that writes tiles into a temporary directory and opens them. Cell values are counted
// from one common corner, so a mosaic can be checked without knowing which tile a cell came from.
class MultiSourceRasterDataTest : public ::testing::Test
{
protected:
    std::string path(const std::string& name) const { return m_tmp.path().toStdString() + "/" + name; }

    // A tile of a grid of 1 m cells in UTM 32N whose cell (x, y) holds 1000 * y + x counted from
    // (500000, 5000000).
    static rastertest::Raster tile(double originX, double originY, int w, int h)
    {
        rastertest::Raster r;
        r.width = w, r.height = h, r.type = GDT_Float32, r.epsg = 32632;
        r.originX = originX, r.originY = originY;
        // Offset of the tile from the common corner in cells, counted southwards for y. A tile
        // starting at y = 4999990 has dy = 10, so its first cell holds 10000. The lambda copies
        // both, as it outlives this call.
        const int dx = int(originX - 500000), dy = int(5000000 - originY);
        r.value = [dx, dy](int x, int y, int) { return 1000.0 * (y + dy) + (x + dx); };
        return r;
    }

    // Gives null when the raster does not open, without failing the test itself.
    kvo::IRasterDataPtr open(const std::string& name, const rastertest::Raster& r)
    {
        EXPECT_TRUE(rastertest::writeGeoTiff(path(name), r));
        return IRasterData::Open(kvo::U2W(path(name)));
    }

    QTemporaryDir m_tmp;
    ymrtest::LogCapture log;
};

} // namespace

TEST_F(MultiSourceRasterDataTest, GroupsRastersOfOneGrid)
{
    rastertest::Raster rgb = tile(500000, 5000000, 10, 10);
    rgb.bands = 3, rgb.type = GDT_Byte;
    rastertest::Raster coarse = tile(500000, 5000000, 10, 10);
    coarse.cellSize = 2;
    rastertest::Raster elsewhere = tile(500000, 5000000, 10, 10);
    elsewhere.epsg = 32633;
    rastertest::Raster loose = tile(500000, 5000000, 10, 10);
    loose.georeferenced = false;
    // The groups below name rasters by their position in this list, so its order matters.
    const std::vector<kvo::IRasterDataPtr> rasters = {
        open("a.tif", tile(500000, 5000000, 10, 10)),
        open("rgb.tif", rgb),
        open("b.tif", tile(500010, 5000000, 10, 10)),         // right of a
        open("shifted.tif", tile(500020.5, 5000000, 10, 10)), // half a cell off the grid
        open("coarse.tif", coarse),
        open("c.tif", tile(500000, 4999990, 10, 10)), // below a
        nullptr,                                      // a file that did not open
        open("elsewhere.tif", elsewhere),
        open("loose.tif", loose),
    };
    const auto groups = MultiSourceRasterData::CreateGroupsFromRasters(rasters);
    // Groups follow their first member. The null entry (6) and the raster without placement (8)
    // are in no group, while those that differ in bands, cell size, alignment or zone stand alone.
    EXPECT_EQ(groups, (std::vector<std::vector<size_t>>{{0, 2, 5}, {1}, {3}, {4}, {7}}));
    // These two fall into different groups, so no single mosaic can be made of them.
    EXPECT_FALSE(MultiSourceRasterData::OpenFromRasters({rasters[0], rasters[1]}));
    // A lone raster is handed back as the same object, not wrapped.
    EXPECT_EQ(MultiSourceRasterData::OpenFromRasters({rasters[3]}), rasters[3]);
}

TEST_F(MultiSourceRasterDataTest, ATwoTileMosaicReadsAcrossTheSeam)
{
    ASSERT_TRUE(rastertest::writeGeoTiff(path("west.tif"), tile(500000, 5000000, 40, 30)));
    ASSERT_TRUE(rastertest::writeGeoTiff(path("east.tif"), tile(500040, 5000000, 25, 30)));
    auto mosaic =
        MultiSourceRasterData::OpenFromFiles({kvo::U2W(path("west.tif")), kvo::U2W(path("east.tif"))});
    ASSERT_TRUE(mosaic);
    EXPECT_EQ(mosaic->getSize(), (ymr::Vec<2, int64_t>{{65, 30}}));
    EXPECT_EQ(mosaic->getSourceFiles().size(), 2u);
    EXPECT_EQ(mosaic->getCellToWorld()(0, 2), 500000.0);
    // Columns 30 to 59 take ten from the west tile, which ends at column 40, and twenty from the
    // east one.
    auto image = mosaic->readImage(kvo::makeCellBox(30, 5, 60, 10), IImage::Float32, {0}, {}, nullptr);
    ASSERT_TRUE(image);
    for (unsigned x = 0; x < 30; ++x) {
        // Image row 2 is raster row 5 + 2 = 7, so the values run from 7030 to 7059 with no break
        // at the seam.
        EXPECT_EQ(image->floatRow(2)[x], 1000.0f * 7 + 30 + x) << x;
    }

    // One file that does not open fails the whole mosaic, and the log has to name it.
    EXPECT_FALSE(
        MultiSourceRasterData::OpenFromFiles({kvo::U2W(path("west.tif")), kvo::U2W(path("gone.tif"))}));
    EXPECT_TRUE(log.contains(kvo::log::Error, "gone.tif"));
}
