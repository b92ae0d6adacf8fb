// The generator's ground from terrain rows: height grids cut into triangles on their own lattice,
// and rows kept in another coordinate system than the model's read in their own.

#include "YMR_SmartCity/TerrainTriangles.h"
#include "YMR_Core/File.h"
#include "YMR_Core/LogTrap.h"
#include "YMR_Core/SRSCoordSys.h"
#include "YMR_Core/StringUtils.h"
#include "YMR_Data/Database.h"
#include "YMR_Data/TerrainSurface.h"
#include "YMR_SmartCity/TransformSettings.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <limits>

namespace {

using kvo::TerrainTriangles;
using kvo::TinSurface;

constexpr double X0 = 500000, Y0 = 5000050, Cell = 10;

// Heights of the test's grids: a plane over the cell numbers.
double plane(double column, double row)
{
    return 100 + column + 10 * row;
}

// The grid file as the raster import writes it: "YMRGRID1", width, height, format 5, header
// size 32, two zero words, then float cells row by row from the top.
void writeGrid(const std::wstring& path, uint32_t width, uint32_t height, int holeColumn, int holeRow)
{
    std::ofstream out(kvo::W2U(path), std::ios::binary);
    const uint32_t words[6] = {width, height, 5, 32, 0, 0};
    out.write("YMRGRID1", 8);
    out.write(reinterpret_cast<const char*>(words), sizeof words);
    for (uint32_t r = 0; r < height; ++r) {
        for (uint32_t c = 0; c < width; ++c) {
            const float z = int(c) == holeColumn && int(r) == holeRow ? std::numeric_limits<float>::lowest()
                                                                      : float(plane(c, r));
            out.write(reinterpret_cast<const char*>(&z), 4);
        }
    }
}

class TerrainTrianglesTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        ASSERT_TRUE(
            db.Create(kvo::fromQ(dir.filePath("Town.sqlite")), kvo::SRSCoordSys::Create(L"LL84"), L""));
        ASSERT_TRUE(kvo::File::CheckCreateDirectory(db.FilesPath() + L"Resources"));
        // The model in longitude and latitude, the target in UTM: the rows below lie in the target.
        transform.initForFlatWorld(kvo::SRSCoordSys::Create(L"LL84"), kvo::SRSCoordSys::Create(L"UTM84-32N"));
        ASSERT_TRUE(transform.db2tiling);
    }

    // A terrain row of the given file, its cells 10 m wide, north up, its top-left corner at
    // (X0, Y0); read back from the database.
    std::unique_ptr<kvo::TerrainSurface> row(const std::wstring& file, const wchar_t* csCode)
    {
        kvo::TerrainSurface surface(&db);
        surface.setUri((L"/Resources/" + file).c_str());
        surface.setCSCode(csCode);
        ymr::Mat3d m = ymr::Mat3d::identity();
        m(0, 0) = Cell, m(0, 2) = X0, m(1, 1) = -Cell, m(1, 2) = Y0;
        surface.setCellOrientation(m);
        const int64_t id = surface.insert();
        auto read = std::make_unique<kvo::TerrainSurface>(&db);
        EXPECT_TRUE(id > 0 && read->queryAndRead(id));
        return read;
    }

    std::wstring resource(const std::wstring& file) const { return db.FilesPath() + L"Resources/" + file; }

    QTemporaryDir dir;
    kvo::Database db;
    kvo::TransformSettings transform;
};

ymr::BBox2d box(double x0, double y0, double x1, double y1)
{
    return ymr::makeBox2d(x0, y0, x1, y1);
}

// Every corner lies on a cell centre of the grid with the height of that cell, or on the grid's
// outer edge (columns and rows 0 and width or height) with the height of the cell at the edge.
void expectOnGrid(const std::vector<TinSurface::Point3>& corners, int width, int height)
{
    const auto cellOf = [](double at, int size) {
        if (std::abs(at) < 1e-6) {
            return 0.0;
        }
        if (std::abs(at - size) < 1e-6) {
            return double(size - 1);
        }
        EXPECT_NEAR(at - 0.5, std::round(at - 0.5), 1e-6) << "neither a cell centre nor the edge";
        return std::round(at - 0.5);
    };
    for (const auto& p : corners) {
        const double column = cellOf((p[0] - X0) / Cell, width), row = cellOf((Y0 - p[1]) / Cell, height);
        ASSERT_NEAR(p[2], plane(column, row), 1e-4) << p[0] << " " << p[1];
    }
}

TEST_F(TerrainTrianglesTest, AGridBecomesTwoTrianglesPerQuadLessTheQuadsOfItsHoles)
{
    writeGrid(resource(L"g.ymrgrd"), 6, 5, 2, 3);
    const auto grid = row(L"g.ymrgrd", L"UTM84-32N");
    std::vector<TinSurface::Point3> all;
    ASSERT_TRUE(
        TerrainTriangles::Collect(*grid, transform, box(X0 - 100, Y0 - 100, X0 + 100, Y0 + 100), all));
    // 8 x 7 samples (the cells' centres and the grid's edges): 7 x 6 quads, less the four around
    // the cell without a height.
    EXPECT_EQ(all.size(), size_t((42 - 4) * 2 * 3));
    expectOnGrid(all, 6, 5);

    // A box over the western two columns of cells: only the triangles that meet it.
    const ymr::BBox2d west = box(X0, Y0 - 50, X0 + 12, Y0);
    std::vector<TinSurface::Point3> part;
    ASSERT_TRUE(TerrainTriangles::Collect(*grid, transform, west, part));
    ASSERT_FALSE(part.empty());
    EXPECT_LT(part.size(), all.size());
    for (size_t i = 0; i < part.size(); i += 3) {
        EXPECT_LE(std::min({part[i][0], part[i + 1][0], part[i + 2][0]}), west.max[0]);
    }
    expectOnGrid(part, 6, 5);
}

TEST_F(TerrainTrianglesTest, ALargeGridIsSampledOnItsLatticeAndKeepsItsLastCells)
{
    // 600 cells wide: every third cell, the last one, and the grid's edges.
    writeGrid(resource(L"wide.ymrgrd"), 600, 3, -1, -1);
    const auto grid = row(L"wide.ymrgrd", L"UTM84-32N");
    std::vector<TinSurface::Point3> corners;
    ASSERT_TRUE(
        TerrainTriangles::Collect(*grid, transform, box(X0 - 10, Y0 - 100, X0 + 7000, Y0 + 10), corners));
    // Columns: the west edge, 200 on the lattice, the last cell and the east edge; rows: the
    // north edge, rows 0 and 2, the south edge.
    EXPECT_EQ(corners.size(), size_t(202 * 3 * 2 * 3)) << "203 columns and 4 rows of samples";
    expectOnGrid(corners, 600, 3);
    double west = HUGE_VAL, east = -HUGE_VAL;
    for (const auto& p : corners) {
        west = std::min(west, p[0]);
        east = std::max(east, p[0]);
    }
    // The grid reaches its outer edges, where the next grid of a mosaic starts.
    EXPECT_DOUBLE_EQ(west, X0);
    EXPECT_DOUBLE_EQ(east, X0 + 600 * Cell);
}

TEST_F(TerrainTrianglesTest, ABoxGetsExactlyTheTrianglesOfTheWholeGridThatMeetIt)
{
    // Sampled every third cell, in the model's own system read through the generator's
    // transform: what a box reads must be what the whole grid holds inside that box.
    writeGrid(resource(L"big.ymrgrd"), 700, 650, 300, 200);
    transform.initForFlatWorld(kvo::SRSCoordSys::Create(L"UTM84-32N"),
                               kvo::SRSCoordSys::Create(L"UTM84-32N"));
    const auto grid = row(L"big.ymrgrd", L"");
    const double far = std::numeric_limits<double>::max();
    std::vector<TinSurface::Point3> all;
    ASSERT_TRUE(TerrainTriangles::Collect(*grid, transform, box(-far, -far, far, far), all));
    for (double x0 : {0.0, 1234.5, 3001.0, 6980.0}) {
        for (double y0 : {-6490.0, -3333.3, -17.0}) {
            SCOPED_TRACE(std::to_string(x0) + " " + std::to_string(y0));
            const ymr::BBox2d b = box(X0 + x0, Y0 + y0, X0 + x0 + 97.3, Y0 + y0 + 55.1);
            std::vector<TinSurface::Point3> expected, part;
            for (size_t i = 0; i < all.size(); i += 3) {
                ymr::BBox2d t;
                for (size_t k = i; k < i + 3; ++k) {
                    t.add({{all[k][0], all[k][1]}});
                }
                if (t.min[0] <= b.max[0] && b.min[0] <= t.max[0] && t.min[1] <= b.max[1] &&
                    b.min[1] <= t.max[1]) {
                    expected.insert(expected.end(), all.begin() + long(i), all.begin() + long(i) + 3);
                }
            }
            ASSERT_TRUE(TerrainTriangles::Collect(*grid, transform, b, part));
            EXPECT_EQ(part, expected);
        }
    }
}

TEST_F(TerrainTrianglesTest, ATinInAnotherSystemThanTheModelsIsReadInItsOwn)
{
    // Corners in UTM; read as the model's longitude and latitude they would land far away.
    const std::vector<TinSurface::Point3> corners = {
        {{X0, Y0, 5}}, {{X0 + 100, Y0, 6}}, {{X0 + 100, Y0 + 80, 7}}};
    ASSERT_TRUE(TinSurface::CreateFromTriangles(corners, resource(L"t.qcvl")));
    std::vector<TinSurface::Point3> out;
    ASSERT_TRUE(TerrainTriangles::Collect(*row(L"t.qcvl", L"UTM84-32N"), transform,
                                          box(X0, Y0, X0 + 10, Y0 + 10), out));
    ASSERT_EQ(out.size(), 3u);
    for (const auto& p : out) {
        bool found = false;
        for (const auto& c : corners) {
            found = found || (std::abs(p[0] - c[0]) < 1e-6 && std::abs(p[1] - c[1]) < 1e-6 && p[2] == c[2]);
        }
        EXPECT_TRUE(found) << p[0] << " " << p[1];
    }
}

TEST_F(TerrainTrianglesTest, RowsThatCannotBeReadAreRefusedWithAReason)
{
    writeGrid(resource(L"g.ymrgrd"), 4, 4, -1, -1);
    std::ofstream(kvo::W2U(resource(L"bad.ymrgrd"))) << "not a grid";
    struct Case
    {
        const wchar_t* file;
        const wchar_t* csCode;
        const char* reason;
    } cases[] = {
        {L"g.ymrgrd", L"NoSuchSystem", "coordinate system"},
        {L"bad.ymrgrd", L"UTM84-32N", "height grid"},
        {L"missing.qcvl", L"UTM84-32N", "TIN file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(kvo::W2U(c.file));
        kvo::log::LogTrap trap;
        std::vector<TinSurface::Point3> out;
        EXPECT_FALSE(
            TerrainTriangles::Collect(*row(c.file, c.csCode), transform, box(X0, Y0 - 40, X0 + 40, Y0), out));
        EXPECT_TRUE(out.empty());
        EXPECT_NE(kvo::W2U(trap.text()).find(c.reason), std::string::npos) << kvo::W2U(trap.text());
    }
    std::vector<TinSurface::Point3> none;
    EXPECT_TRUE(TerrainTriangles::Collect(*row(L"heights.tif", L""), transform, box(0, 0, 1, 1), none))
        << "other files are drawn, not generated";
}

} // namespace
