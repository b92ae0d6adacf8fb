/*
 * Stores triangulated grids in a QMX file and reads them back, to check that data split into
 * chunks keeps its order, counts and names. Writing runs through Create, the points, the triangles
 * and Finish; reading starts with Init by name, then a Begin call, then Next calls until one
 * returns false. One test damages the stored chunks with SQL and expects the reading to stop
 * short.
 */
#include "QMX/Schema.h"
#include "QMX/TinSurface.h"

#include "FdoBridge/DatabaseSqlite.h"
#include "YMR_Core/StringUtils.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

class QmxTin : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        file = kvo::fromQ(dir.filePath("tin.qmx"));
        ASSERT_TRUE(fdo::DatabaseSqlite::CreateStore(file));
        db = fdo::DatabaseSqlite::Open(file, true, false);
        ASSERT_TRUE(db);
        ASSERT_TRUE(qmx::Schema::Setup(db.get(), fdo::CoordSys()));
    }

    // A grid of n x n points and its 2 (n-1)^2 triangles, stored under name.
    void writeGrid(const std::wstring& name, int n)
    {
        qmx::TinSurface tin(db.get());
        ASSERT_TRUE(tin.Create(name));
        // Points go in row by row, so a point's code x + y * n is also its index, which the
        // triangles below refer to.
        for (int y = 0; y < n; ++y) {
            for (int x = 0; x < n; ++x) {
                ASSERT_TRUE(tin.AddPoint({double(x), double(y), 0.5 * x + y, x + y * n}));
            }
        }
        for (int y = 0; y + 1 < n; ++y) {
            for (int x = 0; x + 1 < n; ++x) {
                // Both triangles share the diagonal from a. With n = 3, cell (1, 1) has a = 4 and
                // gives 4, 5, 8 and 4, 8, 7.
                const int a = x + y * n;
                qmx::TinSurface::Triangle lower{{a, a + 1, a + n + 1, -1, -1, -1}, 0};
                // Only the first column is flagged, one triangle a row: 199 for n = 200.
                qmx::TinSurface::Triangle upper{{a, a + n + 1, a + n, -1, -1, -1}, x == 0 ? 1 : 0};
                ASSERT_TRUE(tin.AddTriangle(lower));
                ASSERT_TRUE(tin.AddTriangle(upper));
            }
        }
        ASSERT_TRUE(tin.Finish());
    }

    QTemporaryDir dir;
    std::wstring file;
    std::unique_ptr<fdo::DatabaseSqlite> db;
};

TEST_F(QmxTin, SurfacesReadBackAcrossChunks)
{
    // 200 x 200 points span several chunks of each kind.
    writeGrid(L"Existing ground", 200);
    writeGrid(L"Other", 3);

    qmx::TinSurface tin(db.get());
    ASSERT_TRUE(tin.Init(L"Existing ground"));
    EXPECT_EQ(tin.GetNumPoints(), 40000);
    EXPECT_EQ(tin.GetNumTriangles(), 2 * 199 * 199);
    // Both readings are open at once and must not disturb each other.
    ASSERT_TRUE(tin.BeginReadPoints());
    ASSERT_TRUE(tin.BeginReadTriangles());
    qmx::TinSurface::Point p;
    int points = 0;
    while (tin.NextPoint(p)) {
        // Point 457 is x = 57, y = 2, so z = 30.5; halves are exact in a double, so equality is
        // fair.
        const int x = points % 200, y = points / 200;
        ASSERT_EQ(p.x, x);
        ASSERT_EQ(p.y, y);
        ASSERT_EQ(p.z, 0.5 * x + y);
        ASSERT_EQ(p.code, points);
        ++points;
    }
    EXPECT_EQ(points, 40000);
    qmx::TinSurface::Triangle t;
    int triangles = 0, hidden = 0;
    while (tin.NextTriangle(t)) {
        ++triangles;
        hidden += t.flag != 0;
        ASSERT_EQ(t.values[3], -1);
    }
    EXPECT_EQ(triangles, 2 * 199 * 199);
    EXPECT_EQ(hidden, 199);
    tin.EndReadPoints();
    tin.EndReadTriangles();

    ASSERT_TRUE(tin.Init(L"Other"));
    EXPECT_EQ(tin.GetNumPoints(), 9);
    EXPECT_FALSE(tin.Init(L"other")) << "names are exact";
    EXPECT_FALSE(tin.Init(L"Missing"));

    // Writing a surface again replaces it.
    writeGrid(L"Other", 2);
    // The new grid is smaller, so points left over from the old nine would show in the counts.
    ASSERT_TRUE(tin.Init(L"Other"));
    EXPECT_EQ(tin.GetNumPoints(), 4);
    EXPECT_EQ(tin.GetNumTriangles(), 2);
}

TEST_F(QmxTin, AnEmptySurfaceExists)
{
    qmx::TinSurface tin(db.get());
    ASSERT_TRUE(tin.Create(L"Empty"));
    ASSERT_TRUE(tin.Finish());
    // A surface without points is still found by name, unlike a missing one.
    ASSERT_TRUE(tin.Init(L"Empty"));
    EXPECT_EQ(tin.GetNumPoints(), 0);
    ASSERT_TRUE(tin.BeginReadPoints());
    qmx::TinSurface::Point p;
    EXPECT_FALSE(tin.NextPoint(p));
}

TEST_F(QmxTin, ChunksThatDoNotAddUpEndTheReadingEarly)
{
    writeGrid(L"Ground", 200);
    struct Case
    {
        const char* name;
        const char* sql;
    } cases[] = {
        {"a missing chunk", "DELETE FROM SURFACE__qcvl_DATA WHERE KIND = 0 AND CHUNK = 1"},
        {"a short chunk",
         "UPDATE SURFACE__qcvl_DATA SET DATA = substr(DATA, 1, 100) WHERE KIND = 0 AND CHUNK = 0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Undoes the damage of the case before.
        writeGrid(L"Ground", 200);
        ASSERT_TRUE(db->Execute(c.sql));
        qmx::TinSurface tin(db.get());
        ASSERT_TRUE(tin.Init(L"Ground"));
        ASSERT_TRUE(tin.BeginReadPoints());
        qmx::TinSurface::Point p;
        int points = 0;
        while (tin.NextPoint(p)) {
            ++points;
        }
        // Only an upper limit, as the exact number depends on the chunk size.
        EXPECT_LT(points, 40000);
    }
}

} // namespace
