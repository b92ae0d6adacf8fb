// Quantity take-off: pads graded into flat ground give known areas and volumes; missing
// input fails cleanly.

#include "support/CoreModelFixture.h"

#include "YMR_Core/Log.h"
#include "YMR_Data/CityFeature.h"
#include "YMR_Data/Database.h"
#include "YMR_Data/Layer.h"
#include "YMR_Data/TerrainSurface.h"
#include "YMR_Tin/TinSurface.h"

#include <QStringList>
#include <QtGlobal>

#include <array>
#include <cmath>

using namespace ymrtest;

namespace {

const double X0 = 500000, Y0 = 5400000;

std::wstring square(double x0, double y0, double x1, double y1, const wchar_t* z = nullptr)
{
    auto p = [z](double x, double y) {
        return std::to_wstring(X0 + x) + L" " + std::to_wstring(Y0 + y) + (z ? std::wstring(L" ") + z : L"");
    };
    return std::wstring(z ? L"POLYGON Z ((" : L"POLYGON ((") + p(x0, y0) + L", " + p(x1, y0) + L", " +
           p(x1, y1) + L", " + p(x0, y1) + L", " + p(x0, y0) + L"))";
}

class Qto : public ModelFixture
{
protected:
    void SetUp() override
    {
        ModelFixture::SetUp();
        newModel();
    }
    // A new, empty model in UTM zone 32N becomes the model of the test.
    void newModel()
    {
        kvo::api::NewCityModelConfig config;
        config.modelCSCode = L"UTM84-32N";
        model = createModel(L"Town" + std::to_wstring(++m_models), config);
        ASSERT_TRUE(model);
    }
    std::string logText() const
    {
        std::string text;
        for (const auto& l : log.lines()) {
            text += l.message + "\n";
        }
        return text;
    }

    // Flat ground at height 0 over 100 m x 100 m in 10 m cells (two triangles each), plus
    // the given extra triangles; without flat, the extra triangles alone.
    void addGround(std::vector<kvo::TinSurface::Point3> extra = {}, bool flat = true)
    {
        std::vector<kvo::TinSurface::Point3> corners = std::move(extra);
        for (int i = 0; i < 10 * flat; ++i) {
            for (int j = 0; j < 10; ++j) {
                const double x = X0 + 10 * i, y = Y0 + 10 * j;
                corners.insert(corners.end(), {{{x, y, 0}}, {{x + 10, y, 0}}, {{x + 10, y + 10, 0}}});
                corners.insert(corners.end(), {{{x, y, 0}}, {{x + 10, y + 10, 0}}, {{x, y + 10, 0}}});
            }
        }
        kvo::Database* db = model->Db();
        ASSERT_TRUE(kvo::File::CheckCreateDirectory(db->FilesPath() + L"Resources"));
        ASSERT_TRUE(
            kvo::TinSurface::CreateFromTriangles(corners, db->FilesPath() + L"Resources/ground.qcvl"));
        kvo::TerrainSurface row(db);
        row.setUri(L"/Resources/ground.qcvl");
        row.setGeometry(kvo::GeometryBuffer::FromWkt(square(0, 0, 100, 100)));
        ASSERT_GT(row.insert(), 0);
    }
    void addPad(const std::wstring& wkt, double offset = 0)
    {
        kvo::CityFeature pad(model->Db(), std::wstring(L"Coverages"));
        pad.setGeometry(kvo::GeometryBuffer::FromWkt(wkt));
        pad.setElevationOffset(offset);
        ASSERT_GT(pad.insert(), 0);
    }
    void addGroundLayer(const wchar_t* classes = L"TerrainSurfaces;Coverages")
    {
        kvo::Layer layer(model->Db());
        layer.setName(L"Ground (proposed)");
        layer.setClassNames(classes);
        ASSERT_GT(layer.insert(), 0);
    }

    struct Result
    {
        bool ok = false;
        double net = -1, cut = -1, fill = -1, area = -1;
    };
    Result qto(const std::wstring& region)
    {
        Result r;
        const auto g = kvo::GeometryBuffer::FromWkt(region);
        r.ok = model->computeQTO(g.get(), &r.net, &r.cut, &r.fill, &r.area);
        return r;
    }

    kvo::api::CoreCityModelPtr model;
    int m_models = 0;
};

TEST_F(Qto, APadGradedIntoFlatGroundGivesItsAreaAndVolumes)
{
    struct Case
    {
        const char* name;
        std::wstring pad;
        double offset;
        std::wstring region;
        double area, net, cut, fill;
    } cases[] = {
        {"a pad 1 m above the ground, the region its outline", square(40, 40, 60, 60, L"1"), 0,
         square(40, 40, 60, 60), 400, 400, 0, 400},
        {"a 2D pad raised by its offset", square(40, 40, 60, 60), 1, square(40, 40, 60, 60), 400, 400, 0,
         400},
        {"a pad 1 m below the ground", square(40, 40, 60, 60, L"-1"), 0, square(40, 40, 60, 60), 400, -400,
         400, 0},
        {"a region inside the pad", square(40, 40, 60, 60, L"1"), 0, square(45, 45, 55, 55), 100, 100, 0,
         100},
        {"a pad off the grid lines", square(43, 41, 57, 59, L"1"), 0, square(43, 41, 57, 59), 252, 252, 0,
         252},
        {"a region of flat ground beside the pad", square(40, 40, 60, 60, L"1"), 0, square(0, 0, 20, 20), 400,
         0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        newModel();
        addGround();
        addPad(c.pad, c.offset);
        addGroundLayer();
        const Result r = qto(c.region);
        ASSERT_TRUE(r.ok) << logText();
        EXPECT_NEAR(r.area, c.area, 1e-9 * c.area);
        EXPECT_NEAR(r.net, c.net, 1e-9 * std::abs(c.net));
        EXPECT_NEAR(r.cut, c.cut, 1e-9 * c.cut);
        EXPECT_NEAR(r.fill, c.fill, 1e-9 * c.fill);
    }
}

// Ground of uneven height over 100 m x 100 m: a grid of 5 m cells whose points are moved by up
// to 1.2 m, each cell split into two triangles. The test locates heights on it itself.
struct UnevenGround
{
    static constexpr int N = 20;
    static constexpr double Cell = 5;
    std::vector<kvo::TinSurface::Point3> points; // (N + 1) x (N + 1), row by row, local x and y

    UnevenGround()
    {
        for (int j = 0; j <= N; ++j) {
            for (int i = 0; i <= N; ++i) {
                const bool edge = i == 0 || j == 0 || i == N || j == N;
                const double jx = edge ? 0 : 1.2 * std::sin(i * 12.9898 + j * 78.233);
                const double jy = edge ? 0 : 1.2 * std::cos(i * 39.3468 + j * 11.135);
                const double x = i * Cell + jx, y = j * Cell + jy;
                points.push_back({{x, y, 4 * std::sin(x / 13) + 3 * std::cos(y / 9) + 0.05 * x}});
            }
        }
    }
    const kvo::TinSurface::Point3& at(int i, int j) const { return points[size_t(j * (N + 1) + i)]; }
    // The two triangles of cell (i, j); the diagonal alternates from cell to cell.
    std::array<std::array<kvo::TinSurface::Point3, 3>, 2> cell(int i, int j) const
    {
        const auto &a = at(i, j), &b = at(i + 1, j), &c = at(i + 1, j + 1), &d = at(i, j + 1);
        if ((i + j) % 2 == 0) {
            return {{{{a, b, c}}, {{a, c, d}}}};
        }
        return {{{{a, b, d}}, {{b, c, d}}}};
    }
    // The corners of every triangle in model coordinates.
    std::vector<kvo::TinSurface::Point3> corners() const
    {
        std::vector<kvo::TinSurface::Point3> out;
        for (int j = 0; j < N; ++j) {
            for (int i = 0; i < N; ++i) {
                for (const auto& t : cell(i, j)) {
                    for (const auto& p : t) {
                        out.push_back({{X0 + p[0], Y0 + p[1], p[2]}});
                    }
                }
            }
        }
        return out;
    }
    // Height at local (x, y) by barycentric interpolation in the triangle that holds it.
    double heightAt(double x, double y) const
    {
        const int ci = int(x / Cell), cj = int(y / Cell);
        for (int j = std::max(0, cj - 1); j <= std::min(N - 1, cj + 1); ++j) {
            for (int i = std::max(0, ci - 1); i <= std::min(N - 1, ci + 1); ++i) {
                for (const auto& t : cell(i, j)) {
                    const auto &a = t[0], &b = t[1], &c = t[2];
                    const double det = (b[0] - a[0]) * (c[1] - a[1]) - (c[0] - a[0]) * (b[1] - a[1]);
                    const double u = ((x - a[0]) * (c[1] - a[1]) - (c[0] - a[0]) * (y - a[1])) / det;
                    const double v = ((b[0] - a[0]) * (y - a[1]) - (x - a[0]) * (b[1] - a[1])) / det;
                    if (u >= -1e-12 && v >= -1e-12 && u + v <= 1 + 1e-12) {
                        return a[2] + u * (b[2] - a[2]) + v * (c[2] - a[2]);
                    }
                }
            }
        }
        ADD_FAILURE() << "no ground at " << x << " " << y;
        return 0;
    }
};

TEST_F(Qto, APadOnUnevenGroundMatchesAGridIntegration)
{
    // A flat pad 30 m x 30 m turned by 23 degrees, its outline crossing many ground edges, at a
    // height between the ground's lowest and highest points, so that there is cut and fill.
    const UnevenGround ground;
    const double padZ = 1.5, angle = 23 * M_PI / 180, half = 15, cx = 51.3, cy = 48.7;
    std::vector<std::array<double, 2>> ring;
    for (const auto& [u, v] : {std::pair{-1, -1}, {1, -1}, {1, 1}, {-1, 1}}) {
        ring.push_back({cx + half * (u * std::cos(angle) - v * std::sin(angle)),
                        cy + half * (u * std::sin(angle) + v * std::cos(angle))});
    }
    auto wkt = [&](bool withZ) {
        std::wstring text = withZ ? L"POLYGON Z ((" : L"POLYGON ((";
        for (size_t k = 0; k <= ring.size(); ++k) {
            const auto& p = ring[k % ring.size()];
            text += (k ? L", " : L"") + std::to_wstring(X0 + p[0]) + L" " + std::to_wstring(Y0 + p[1]);
            text += withZ ? L" " + std::to_wstring(padZ) : L"";
        }
        return text + L"))";
    };
    // The independent answer: the pad against the ground on a 5 cm grid.
    const double step = 0.05;
    double cut = 0, fill = 0;
    for (double x = cx - 22 + step / 2; x < cx + 22; x += step) {
        for (double y = cy - 22 + step / 2; y < cy + 22; y += step) {
            bool in = true;
            for (size_t k = 0; k < ring.size() && in; ++k) {
                const auto &a = ring[k], &b = ring[(k + 1) % ring.size()];
                in = (b[0] - a[0]) * (y - a[1]) - (b[1] - a[1]) * (x - a[0]) >= 0;
            }
            if (in) {
                const double d = padZ - ground.heightAt(x, y);
                (d > 0 ? fill : cut) += std::abs(d) * step * step;
            }
        }
    }
    ASSERT_GT(cut, 100);
    ASSERT_GT(fill, 100);

    addGround(ground.corners(), false);
    addPad(wkt(true));
    addGroundLayer();
    const Result r = qto(wkt(false));
    ASSERT_TRUE(r.ok) << logText();
    EXPECT_NEAR(r.cut, cut, 0.005 * cut);
    EXPECT_NEAR(r.fill, fill, 0.005 * fill);
    EXPECT_NEAR(r.net, fill - cut, 0.005 * (cut + fill));
    EXPECT_NEAR(r.area, 900, 0.005 * 900) << "the pad is flat: its 3D area is its plan area";
}

TEST_F(Qto, ResultPointersMayBeLeftOut)
{
    addGround();
    addPad(square(40, 40, 60, 60, L"1"));
    addGroundLayer();
    const auto region = kvo::GeometryBuffer::FromWkt(square(40, 40, 60, 60));
    EXPECT_TRUE(model->computeQTO(region.get(), nullptr, nullptr, nullptr, nullptr));
    double area = 0, fill = 0;
    EXPECT_TRUE(model->computeQTO(region.get(), nullptr, nullptr, nullptr, &area));
    EXPECT_DOUBLE_EQ(area, 400);
    EXPECT_TRUE(model->computeQTO(region.get(), nullptr, nullptr, &fill, nullptr));
    EXPECT_DOUBLE_EQ(fill, 400);
}

TEST_F(Qto, DegenerateGroundTrianglesChangeNothing)
{
    // Three points on one line and a triangle with a repeated corner, both along a grid line.
    addGround({{{X0, Y0, 0}},
               {{X0 + 5, Y0, 0}},
               {{X0 + 10, Y0, 0}},
               {{X0, Y0, 0}},
               {{X0, Y0, 0}},
               {{X0 + 3, Y0, 0}}});
    addPad(square(40, 40, 60, 60, L"1"));
    addGroundLayer();
    const Result r = qto(square(40, 40, 60, 60));
    ASSERT_TRUE(r.ok) << logText();
    EXPECT_DOUBLE_EQ(r.area, 400);
    EXPECT_DOUBLE_EQ(r.fill, 400);
}

TEST_F(Qto, MissingInputFailsWithAReason)
{
    EXPECT_FALSE(model->computeQTO(nullptr, nullptr, nullptr, nullptr, nullptr));
    EXPECT_TRUE(log.contains(kvo::log::Error, "no region polygon"));
    log.clear();
    EXPECT_FALSE(qto(L"LINESTRING (500000 5400000, 500010 5400000)").ok);
    EXPECT_TRUE(log.contains(kvo::log::Error, "no region polygon"));

    // No ground layer: both passes run without classes and there is no surface.
    addGround();
    log.clear();
    Result r = qto(square(40, 40, 60, 60));
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.area, -1) << "nothing is stored on failure";
    EXPECT_TRUE(log.contains(kvo::log::Error, "the region has no ground surface"));

    // A region off the ground.
    addGroundLayer();
    log.clear();
    r = qto(square(200, 200, 220, 220));
    EXPECT_FALSE(r.ok);
    EXPECT_TRUE(log.contains(kvo::log::Error, "no ground surface"));
}

TEST_F(Qto, APadPartlyOffTheTerrainIsTakenOverTheCoveredPartAndSaysHowMuchIsNot)
{
    // The pad and the region reach 20 m past the ground's eastern edge: half of the region.
    addGround();
    addPad(square(80, 40, 120, 60, L"1"));
    addGroundLayer();
    // Nothing a user cannot act on reaches the console (Qt's warnings among it).
    static QStringList warnings;
    warnings.clear();
    const QtMessageHandler previous = qInstallMessageHandler(
        [](QtMsgType, const QMessageLogContext&, const QString& message) { warnings << message; });
    const Result r = qto(square(80, 40, 120, 60));
    qInstallMessageHandler(previous);
    EXPECT_TRUE(warnings.isEmpty()) << warnings.join("\n").toStdString();
    ASSERT_TRUE(r.ok) << logText();
    EXPECT_NEAR(r.fill, 400, 1e-6);
    EXPECT_NEAR(model->lastTakeOffUncovered(), 0.5, 1e-6);
    const std::vector<std::wstring> notes = model->lastRunNotes();
    ASSERT_EQ(notes.size(), 1u);
    EXPECT_NE(kvo::W2U(notes[0]).find("50 % of the region (400 m"), std::string::npos) << kvo::W2U(notes[0]);
    EXPECT_TRUE(log.contains(kvo::log::Warn, "50 % of the region"));

    // A region past the terrain beside the pad.
    newModel();
    addGround();
    addPad(square(40, 40, 60, 70, L"1"));
    addGroundLayer();
    const Result beside = qto(square(40, 40, 140, 70));
    ASSERT_TRUE(beside.ok) << logText();
    EXPECT_NEAR(beside.fill, 750, 1e-6) << "the pad and its slope down to the next ground points";
    EXPECT_NEAR(model->lastTakeOffUncovered(), 0.4, 1e-6);
    // The same on ground of two large triangles.
    newModel();
    addGround({{{X0, Y0, 0}},
               {{X0 + 100, Y0, 0}},
               {{X0 + 100, Y0 + 100, 0}},
               {{X0, Y0, 0}},
               {{X0 + 100, Y0 + 100, 0}},
               {{X0, Y0 + 100, 0}}},
              false);
    addPad(square(40, 40, 60, 70, L"1"));
    addGroundLayer();
    ASSERT_TRUE(qto(square(40, 40, 140, 70)).ok) << logText();
    EXPECT_NEAR(model->lastTakeOffUncovered(), 0.4, 1e-6);

    // A region the ground covers whole says nothing.
    EXPECT_TRUE(qto(square(40, 40, 60, 60)).ok);
    EXPECT_EQ(model->lastTakeOffUncovered(), 0);
    EXPECT_TRUE(model->lastRunNotes().empty());
}

TEST_F(Qto, AModelInAProjectedSystemIsTakenOffInItsOwnPlane)
{
    // California zone 3 in metres (a Lambert projection): a pad of 20 m x 20 m, 1 m high, holds
    // 400 cubic metres in the model's plane. The UTM grid there is scaled otherwise by about
    // 0.1 %, which a take-off in it would carry into the volume.
    kvo::api::NewCityModelConfig config;
    config.modelCSCode = L"EPSG:26943";
    model = createModel(L"StatePlane", config);
    ASSERT_TRUE(model);
    ASSERT_FALSE(model->Db()->GetCoordinateSystem()->IsGeographic());
    const double x0 = 2000000, y0 = 600000;
    const auto at = [&](double x0s, double y0s, double x1, double y1, const wchar_t* z) {
        auto p = [&](double x, double y) {
            return std::to_wstring(x0 + x) + L" " + std::to_wstring(y0 + y) +
                   (z ? std::wstring(L" ") + z : L"");
        };
        return std::wstring(z ? L"POLYGON Z ((" : L"POLYGON ((") + p(x0s, y0s) + L", " + p(x1, y0s) + L", " +
               p(x1, y1) + L", " + p(x0s, y1) + L", " + p(x0s, y0s) + L"))";
    };
    std::vector<kvo::TinSurface::Point3> corners;
    for (int i = 0; i < 10; ++i) {
        for (int j = 0; j < 10; ++j) {
            const double x = x0 + 10 * i, y = y0 + 10 * j;
            corners.insert(corners.end(), {{{x, y, 0}}, {{x + 10, y, 0}}, {{x + 10, y + 10, 0}}});
            corners.insert(corners.end(), {{{x, y, 0}}, {{x + 10, y + 10, 0}}, {{x, y + 10, 0}}});
        }
    }
    kvo::Database* db = model->Db();
    ASSERT_TRUE(kvo::File::CheckCreateDirectory(db->FilesPath() + L"Resources"));
    ASSERT_TRUE(kvo::TinSurface::CreateFromTriangles(corners, db->FilesPath() + L"Resources/ground.qcvl"));
    kvo::TerrainSurface row(db);
    row.setUri(L"/Resources/ground.qcvl");
    row.setGeometry(kvo::GeometryBuffer::FromWkt(at(0, 0, 100, 100, nullptr)));
    ASSERT_GT(row.insert(), 0);
    addPad(at(40, 40, 60, 60, L"1"));
    addGroundLayer();
    const Result r = qto(at(40, 40, 60, 60, nullptr));
    ASSERT_TRUE(r.ok) << logText();
    EXPECT_NEAR(r.fill, 400, 1e-6);
    EXPECT_NEAR(r.area, 400, 1e-6);
}

TEST_F(Qto, AModelInAnArbitrarySystemHasNoProjection)
{
    kvo::api::NewCityModelConfig config;
    config.modelCSCode = L"XY-M";
    auto local = createModel(L"Local", config);
    ASSERT_TRUE(local);
    const auto region = kvo::GeometryBuffer::FromWkt(L"POLYGON ((0 0, 1 0, 1 1, 0 0))");
    double area = 0;
    EXPECT_FALSE(local->computeQTO(region.get(), nullptr, nullptr, nullptr, &area));
    EXPECT_TRUE(log.contains(kvo::log::Error, "Failed to create projected coordinate system."));
}

} // namespace
