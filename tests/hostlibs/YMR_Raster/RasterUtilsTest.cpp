// Plan boxes to cell regions and back, on a raster that is only a placement.

#include "YMR_Raster/RasterUtils.h"
#include "YMR_Core/SRSCoordSys.h"
#include "YMR_Core/SRSTransform.h"

#include <gtest/gtest.h>

using kvo::CellBox;
using kvo::RasterUtils;

namespace {

// 100 x 50 cells of 2 m, the upper left corner at (1000, 2000).
struct Placement : kvo::IRasterData
{
    ymr::Vec<2, int64_t> getSize() const override { return {{100, 50}}; }
    unsigned getBandCount() const override { return 1; }
    std::wstring getBandDescription(unsigned) const override { return L""; }
    unsigned getBandBitDepth(unsigned) const override { return 8; }
    bool isGeoReferenced() const override { return true; }
    ymr::Mat3d getCellToWorld() const override
    {
        // The negative row scale makes rows count downward from the top edge: cell (c, r) has its
        // corner at (1000 + 2c, 2000 - 2r), so cell (10, 5) starts at (1020, 1990).
        ymr::Mat3d m = ymr::translation2d(1000, 2000);
        m(0, 0) = 2, m(1, 1) = -2;
        return m;
    }
    std::vector<std::wstring> getSourceFiles() const override { return {}; }
    kvo::IImagePtr readImage(const CellBox&, int, const std::vector<uint64_t>&, const std::vector<float>&,
                             const ymr::Color*) const override
    {
        return nullptr;
    }
    SampleFormat getBandSampleFormat(unsigned) const override { return UnsignedInteger; }
    bool getNoDataValue(unsigned, double&) const override { return false; }
    std::shared_ptr<kvo::SRSCoordSys> getCoordSys() const override { return nullptr; }
};

} // namespace

TEST(RasterUtils, CellRegionsCoverTheBoxOnTheirGrid)
{
    const Placement raster;
    struct Case
    {
        const char* name;
        ymr::BBox2d box;
        // The region's minimum is rounded down to a multiple of origin, then its extent up to a
        // multiple of size. With 4 and 4, columns 10.5..20.5 start at 8 and 13 columns grow to 16,
        // ending at 24. With 1 and 2 they start at 10 and 11 columns grow to 12, ending at 22.
        int64_t origin, size;
        // When false the region is cut to the raster, and a box that misses it gives a zero region
        // rather than an inverted one. When true, negative cells stay: x 996 is column -2.
        bool outside;
        CellBox want;
    } cases[] = {
        // x 1021..1041 -> columns 10.5..20.5, y 1990..1950 -> rows 5..25
        {"cells", ymr::makeBox2d(1021, 1950, 1041, 1990), 1, 1, false, kvo::makeCellBox(10, 5, 21, 25)},
        {"texture grid", ymr::makeBox2d(1021, 1950, 1041, 1990), 4, 4, false, kvo::makeCellBox(8, 4, 24, 28)},
        {"height grid", ymr::makeBox2d(1021, 1950, 1041, 1990), 1, 2, false, kvo::makeCellBox(10, 5, 22, 25)},
        {"cut to the raster", ymr::makeBox2d(900, 1800, 1100, 2100), 1, 1, false,
         kvo::makeCellBox(0, 0, 50, 50)},
        {"beyond kept", ymr::makeBox2d(996, 1998, 1004, 2002), 1, 1, true, kvo::makeCellBox(-2, -1, 2, 1)},
        {"beside", ymr::makeBox2d(1300, 1000, 1400, 1100), 1, 1, false, kvo::makeCellBox(0, 0, 0, 0)},
        {"empty box", ymr::BBox2d(), 1, 1, false, kvo::makeCellBox(0, 0, 0, 0)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const CellBox got =
            RasterUtils::CalculateCellRegion(c.box, raster, c.origin, c.size, c.outside, nullptr);
        EXPECT_EQ(got.min, c.want.min);
        EXPECT_EQ(got.max, c.want.max);
    }
    // The way back gives the outer edges of whole cells, so the box is wider than the 1021..1041
    // asked for: 1000 + 2 * 10 = 1020 and 1000 + 2 * 21 = 1042.
    EXPECT_EQ(RasterUtils::BBox(raster.getCellToWorld(), kvo::makeCellBox(10, 5, 21, 25)),
              ymr::makeBox2d(1020, 1950, 1042, 1990));
}

TEST(RasterUtils, BoxesOfAnotherSystemAreTransformedFirst)
{
    struct Utm : Placement
    {
        ymr::Mat3d getCellToWorld() const override
        {
            ymr::Mat3d m = ymr::translation2d(500000, 5000000);
            m(0, 0) = 100, m(1, 1) = -100;
            return m;
        }
    } raster;
    const auto ll = kvo::SRSCoordSys::Create(L"LL84"), utm = kvo::SRSCoordSys::Create(L"UTM84-32N");
    const auto transform = kvo::SRSTransform::Create(ll, utm);
    // A null transform means a box already in the raster's system, as in the test above, so a
    // failed creation must stop here.
    ASSERT_TRUE(transform);
    // A small box around 9 E, 45.1 N: about 500000 E, 4994000 N in zone 32.
    const CellBox got = RasterUtils::CalculateCellRegion(ymr::makeBox2d(8.999, 45.09, 9.001, 45.11), raster,
                                                         1, 1, false, transform.get());
    // The box is about 160 m wide and centred on the raster's west edge, so its western half is
    // cut off and only the first columns remain.
    EXPECT_GE(got.min[0], 0);
    EXPECT_LE(got.max[0], 3);
    // In latitude the box covers some 22 rows around row 60. The raster keeps the 50 rows of
    // Placement, so only the northern end of the box, from about row 48, is left.
    EXPECT_GT(got.min[1], 40);
    EXPECT_LT(got.max[1], 90);
}
