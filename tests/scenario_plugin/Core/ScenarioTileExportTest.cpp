// The tile export over a small model made here: a sloped terrain of 500 m x 300 m, two buildings
// (one with its own textured model) and a label, tiles of 200 m. Heights are checked against the
// slope's own formula, the ground image through the DDS reader, the tiles through the ".sff"
// reader.

#include "scenario_plugin/Core/Scenario.h"

#include "support/LogCapture.h"

#include "YMR_Core/File.h"
#include "YMR_Core/Image.h"
#include "YMR_Core/Progress.h"
#include "YMR_Core/SRSCoordSys.h"
#include "YMR_Core/SRSTransform.h"
#include "YMR_Core/StringUtils.h"
#include "YMR_Data/CityFeature.h"
#include "YMR_Data/Database.h"
#include "YMR_Data/Layer.h"
#include "YMR_Data/SchemaTemplate.h"
#include "YMR_Data/TerrainSurface.h"
#include "YMR_Data/TerrainTexture.h"
#include "YMR_Fbx/SffFile.h"
#include "YMR_Raster/DDSFileUtil.h"
#include "YMR_Raster/ImageUtil.h"
#include "YMR_Raster/YmrGridRasterData.h"
#include "YMR_Tin/TinSurface.h"
#include "YMR_ViewerCore/ScenarioInfo.h"
#include "YMR_ViewerCore/TileManager.h"
#include "YMR_Visualization/TileData2SFF.h"
#include "YMR_Visualization/TileDataModelProcessor.h"
#include "YMR_Visualization/TileDataPathUtil.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <omp.h>
#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <fstream>
#include <limits>
#include <map>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <tuple>
#include <vector>

namespace kvo {

namespace {

constexpr double X0 = 500000, Y0 = 5400000;

// The terrain, in coordinates relative to the area's corner.
double terrain(double x, double y)
{
    return 10.0 + 0.02 * x + 0.01 * y;
}

std::wstring square(double x0, double y0, double x1, double y1)
{
    const auto p = [](double x, double y) {
        return std::to_wstring(X0 + x) + L" " + std::to_wstring(Y0 + y);
    };
    return L"POLYGON ((" + p(x0, y0) + L", " + p(x1, y0) + L", " + p(x1, y1) + L", " + p(x0, y1) + L", " +
           p(x0, y0) + L"))";
}

// One cell of "hf.grd": header of 20 bytes, then N x N floats, row 0 in the south.
float heightCell(const std::wstring& path, int column, int row)
{
    QFile f(toQ(path));
    EXPECT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray bytes = f.readAll();
    uint32_t n = 0;
    std::memcpy(&n, bytes.constData() + 8, 4);
    float v = 0;
    std::memcpy(&v, bytes.constData() + 20 + (size_t(row) * n + size_t(column)) * 4, 4);
    return v;
}

} // namespace

class ScenarioTileExportTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        root = fromQ(dir.path()) + L"/";
        cs = SRSCoordSys::Create(L"UTM84-32N");
        // The built-in classes and one of labels.
        std::string schema = SchemaTemplate::builtInTemplate();
        schema.insert(schema.rfind(']'), R"(, {"name": "Labels", "classType": 213, "columns": [
            {"name": "Name", "type": "text"}, {"name": "Text", "type": "text"}]})");
        {
            std::ofstream(W2U(root + L"schema.json")) << schema;
        }
        ASSERT_TRUE(db.Create(root + L"Town.sqlite", cs, root + L"schema.json"));
        ASSERT_TRUE(File::CheckCreateDirectory(db.FilesPath() + L"Resources/kiosk"));

        std::vector<TinSurface::Point3> corners;
        for (int i = 0; i < 10; ++i) {
            for (int j = 0; j < 6; ++j) {
                const double x = 50.0 * i, y = 50.0 * j;
                const auto p = [](double px, double py) {
                    return TinSurface::Point3{{X0 + px, Y0 + py, terrain(px, py)}};
                };
                corners.insert(corners.end(), {p(x, y), p(x + 50, y), p(x + 50, y + 50)});
                corners.insert(corners.end(), {p(x, y), p(x + 50, y + 50), p(x, y + 50)});
            }
        }
        ASSERT_TRUE(TinSurface::CreateFromTriangles(corners, db.FilesPath() + L"Resources/ground.qcvl"));
        TerrainSurface ground(&db);
        ground.setUri(L"/Resources/ground.qcvl");
        ground.setGeometry(GeometryBuffer::FromWkt(square(0, 0, 500, 300)));
        ASSERT_GT(ground.insert(), 0);

        // Roofs 5 m high stay below the terrain (10 m and more) until they are laid on it.
        building(square(100, 100, 120, 120), L"");
        // A kiosk model with a texture, placed at the second building.
        SffFile kiosk;
        kiosk.materials.push_back({{{1, 1, 1, 1}}, L"wood.png"});
        SffFile::Mesh box;
        box.vertices.resize(3);
        box.vertices[1].position[0] = 4;
        box.vertices[2].position[2] = 3;
        box.indices = {0, 1, 2};
        kiosk.meshes.push_back(box);
        ASSERT_TRUE(kiosk.write(db.FilesPath() + L"Resources/kiosk/kiosk.sff"));
        QImage wood(8, 8, QImage::Format_ARGB32);
        wood.fill(qRgba(150, 90, 40, 255));
        ASSERT_TRUE(wood.save(toQ(db.FilesPath() + L"Resources/kiosk/wood.png")));
        building(square(350, 210, 380, 240), L"/Resources/kiosk/kiosk.sff");

        CityFeature label(&db, std::wstring(L"Labels"));
        label.setGeometry(GeometryBuffer::FromWkt(L"POINT Z (" + std::to_wstring(X0 + 110) + L" " +
                                                  std::to_wstring(Y0 + 110) + L" 20)"));
        label.setText(L"Text", L"Town <hall>");
        ASSERT_GT(label.insert(), 0);

        layer(L"Ground and buildings", L"TerrainSurfaces;Buildings", L"P");
        layer(L"Buildings", L"Buildings", L"B");
        layer(L"Labels", L"Labels", L"A");

        area = GeometryBuffer::FromWkt(square(0, 0, 500, 300));
        settings = std::make_unique<SmartCityGenerator::Settings>(db.FilesPath(), root + L"resources");
        settings->db = &db;
        settings->tempFolder = root;
        settings->transform.initForFlatWorld(cs, cs);
        out = root + L"package/";
        ASSERT_TRUE(File::CheckCreateDirectory(out));
        ASSERT_TRUE(scenario.setTileSize(200));
    }

    void building(const std::wstring& wkt, const std::wstring& model)
    {
        CityFeature b(&db, std::wstring(L"Buildings"));
        b.setGeometry(GeometryBuffer::FromWkt(wkt));
        b.setDouble(L"RoofHeight", 5);
        if (!model.empty()) {
            b.setModelUri(model.c_str());
            ymr::Mat4d at = ymr::Mat4d::identity();
            at(0, 3) = X0 + 360;
            at(1, 3) = Y0 + 220;
            at(2, 3) = terrain(360, 220);
            b.setMat4d(L"ModelTransform", at);
        }
        ASSERT_GT(b.insert(), 0);
    }

    void layer(const wchar_t* name, const wchar_t* classes, const wchar_t* prefix)
    {
        Layer l(&db);
        l.setName(name);
        l.setClassNames(classes);
        l.setNamePrefix(prefix);
        ASSERT_GT(l.insert(), 0);
    }

    // The grid of tileSize over an extent of width by height; the area stays the model's.
    Scenario::StatusResult run(float tileSize = 200, float width = 500, float height = 300)
    {
        tiles = std::make_unique<ymrv::TileManager>(tileSize, ymrv::vec2f(0, 0), ymrv::vec2f(width, height));
        return scenario.exportLayersAndHeightMap(cs.get(), tiles.get(), info, area,
                                                 ymr::Vec<2, double>{{X0, Y0}}, *settings, out, true, true);
    }

    std::vector<std::wstring> tileFiles() const
    {
        std::vector<std::wstring> found;
        for (const wchar_t* prefix : {L"P", L"B", L"A"}) {
            for (int r = 0; r < 2; ++r) {
                for (int c = 0; c < 3; ++c) {
                    const std::wstring name = std::wstring(prefix) + L"_" + std::to_wstring(r) + L"_" +
                                              std::to_wstring(c) + L".sff";
                    if (File::IsFile(out + name)) {
                        found.push_back(name);
                    }
                }
            }
        }
        return found;
    }

    QTemporaryDir dir;
    std::wstring root;
    std::wstring out;
    SRSCoordSysPtr cs;
    Database db;
    GeometryBufferPtr area;
    std::unique_ptr<SmartCityGenerator::Settings> settings;
    std::unique_ptr<ymrv::TileManager> tiles;
    ymrv::ScenarioInfo info;
    Scenario scenario;
};

// Every layer's tiles where it has content, the records, the ground image and the height field
// of the ground layer, the kiosk's texture converted into the package.
TEST_F(ScenarioTileExportTest, WritesTilesGroundImageAndHeightField)
{
    // Under a stricter umask than the usual one, every file of the package has the mode it gives.
    const mode_t previous = ::umask(027);
    const Scenario::StatusResult result = run();
    ::umask(previous);
    ASSERT_EQ(Scenario::Succeeded, result);
    QDirIterator files(toQ(out), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (files.hasNext()) {
        struct stat info;
        ASSERT_EQ(0, ::stat(QFile::encodeName(files.next()).constData(), &info));
        EXPECT_EQ(0640u, info.st_mode & 07777) << files.filePath().toStdString();
    }

    EXPECT_EQ((std::vector<std::wstring>{L"P_0_0.sff", L"P_0_1.sff", L"P_0_2.sff", L"P_1_0.sff", L"P_1_1.sff",
                                         L"P_1_2.sff", L"B_0_0.sff", L"B_1_1.sff", L"A_0_0.sff"}),
              tileFiles());
    // The label's tooltip, escaped once for HTML, at its position in package coordinates.
    QFile labels(toQ(out + L"A_0_0.json"));
    ASSERT_TRUE(labels.open(QIODevice::ReadOnly));
    const QJsonArray list = QJsonDocument::fromJson(labels.readAll()).array();
    ASSERT_EQ(1, list.size());
    EXPECT_TRUE(list[0].toObject()["tooltip"].toString().contains("Town &lt;hall&gt;"));
    const QJsonArray position = list[0].toObject()["position"].toArray();
    ASSERT_EQ(3, position.size());
    EXPECT_EQ(110.0, position[0].toDouble());
    EXPECT_EQ(20.0, position[2].toDouble());
    EXPECT_EQ("UTM84-32N", info.cs());
    EXPECT_EQ(float(X0), info.origin()[0]);
    EXPECT_EQ((std::map<std::string, std::string>{{"A", "Labels"}, {"B", "Buildings"}, {"P", "Ground"}}),
              info.layerLabels());
    const ymrv::Layer* b = tiles->findLayer("B");
    ASSERT_TRUE(b);
    const auto bTiles = b->tiles();
    ASSERT_EQ(2u, bTiles.size());
    // The first building stands on the lowest ground under its footprint, its corner (100, 100).
    EXPECT_NEAR(terrain(100, 100), bTiles.at({0, 0}).minZ, 0.05);
    EXPECT_NEAR(terrain(100, 100) + 5, bTiles.at({0, 0}).maxZ, 0.05);

    // The kiosk tile names its texture by the converted copy in the package.
    SffFile kiosk;
    ASSERT_TRUE(SffFile::Read(out + L"B_1_1.sff", kiosk));
    bool textured = false;
    for (const auto& m : kiosk.materials) {
        if (!m.texture.empty()) {
            textured = true;
            EXPECT_TRUE(File::IsFile(out + m.texture + L".dds")) << W2U(m.texture);
            EXPECT_TRUE(File::IsFile(out + m.texture + L".pvr")) << W2U(m.texture);
        }
    }
    EXPECT_TRUE(textured);

    // Heights: an open cell follows the slope; the cell under the first building is its roof.
    const double cw = 500.0 / 128, ch = 300.0 / 128;
    const int c = 64, r = 21; // around (250, 50)
    EXPECT_NEAR(terrain((c + 0.5) * cw, (r + 0.5) * ch), heightCell(out + L"hf.grd", c, r), 0.1);
    EXPECT_NEAR(terrain(100, 100) + 5, heightCell(out + L"hf.grd", int(110 / cw), int(110 / ch)), 0.05);

    // Ground image: roof colour over the building, terrain elsewhere; row 0 is the north.
    ASSERT_TRUE(File::IsFile(out + L"lod.rgb.pvr"));
    const IImagePtr dds = DDSFileUtil::Load(out + L"lod.rgb.dds");
    ASSERT_TRUE(dds);
    const IImagePtr rgba = ImageUtil::CreateConvertedImage(*dds, IImage::RGBA8);
    ASSERT_TRUE(rgba);
    ASSERT_EQ(1024u, rgba->width());
    const auto pixelAt = [&](double x, double y) {
        const uint8_t* p = rgba->rowBytes(unsigned(1023 - int(y / 300 * 1024))) + size_t(x / 500 * 1024) * 4;
        return std::array<int, 4>{{p[0], p[1], p[2], p[3]}};
    };
    const auto near = [](std::array<int, 4> got, std::array<int, 4> want) {
        for (size_t i = 0; i < 4; ++i) {
            if (std::abs(got[i] - want[i]) > 8) {
                return false;
            }
        }
        return true;
    };
    EXPECT_TRUE(near(pixelAt(110, 110), {{206, 196, 182, 255}}));
    EXPECT_TRUE(near(pixelAt(250, 50), {{118, 146, 92, 255}}));
    EXPECT_TRUE(near(pixelAt(450, 280), {{118, 146, 92, 255}}));

    // The PVR holds the same image uncompressed, with its 11 MIP levels after a 52-byte header.
    QFile pvr(toQ(out + L"lod.rgb.pvr"));
    ASSERT_TRUE(pvr.open(QIODevice::ReadOnly));
    const QByteArray bytes = pvr.readAll();
    ASSERT_GE(bytes.size(), 52);
    const auto field = [&](int i) {
        uint32_t v = 0;
        std::memcpy(&v, bytes.constData() + 4 * i, 4);
        return v;
    };
    EXPECT_EQ(10u, field(3));
    EXPECT_EQ(size_t(bytes.size()), 52 + size_t(field(5)));
    for (auto [x, y] : {std::pair{110.0, 110.0}, {250.0, 50.0}, {450.0, 280.0}}) {
        const auto* p = reinterpret_cast<const uint8_t*>(bytes.constData()) + 52 +
                        (size_t(1023 - int(y / 300 * 1024)) * 1024 + size_t(x / 500 * 1024)) * 4;
        EXPECT_TRUE(near({{p[0], p[1], p[2], p[3]}}, pixelAt(x, y))) << x << " " << y;
    }
}

// Files under a folder by their relative names, with their bytes.
std::map<QString, QByteArray> folderBytes(const std::wstring& folder)
{
    std::map<QString, QByteArray> files;
    QDirIterator it(toQ(folder), QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        QFile f(it.next());
        EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << f.fileName().toStdString();
        files[f.fileName().mid(int(folder.size()))] = f.readAll();
    }
    return files;
}

// However many threads share the tiles and the ground image, the package's files are the same,
// byte for byte, and so are the tile records.
TEST_F(ScenarioTileExportTest, SameFilesAtEveryThreadCount)
{
    const int threads = omp_get_max_threads();
    std::map<QString, QByteArray> first;
    using Records = std::map<std::tuple<std::string, int64_t, int64_t>, std::pair<float, float>>;
    Records firstRecords;
    for (int n : {1, 5, 3}) {
        omp_set_num_threads(n);
        out = root + L"package" + std::to_wstring(n) + L"/";
        ASSERT_TRUE(File::CheckCreateDirectory(out));
        const Scenario::StatusResult status = run();
        omp_set_num_threads(threads);
        ASSERT_EQ(Scenario::Succeeded, status) << n;
        const std::map<QString, QByteArray> files = folderBytes(out);
        Records records;
        for (const char* prefix : {"P", "B", "A"}) {
            const ymrv::Layer* l = tiles->findLayer(prefix);
            ASSERT_TRUE(l) << prefix;
            for (const auto& [at, t] : l->tiles()) {
                records[{prefix, at.first, at.second}] = {t.minZ, t.maxZ};
            }
        }
        if (first.empty()) {
            ASSERT_GE(files.size(), 12u);
            ASSERT_TRUE(files.count("lod.rgb.dds") && files.count("hf.grd") && files.count("P_1_2.sff"));
            first = files;
            firstRecords = records;
            continue;
        }
        EXPECT_EQ(firstRecords, records) << n << " threads";
        ASSERT_EQ(first.size(), files.size()) << n << " threads";
        for (const auto& [name, bytes] : first) {
            const auto it = files.find(name);
            ASSERT_TRUE(it != files.end()) << name.toStdString();
            EXPECT_TRUE(it->second == bytes) << name.toStdString() << " differs at " << n << " threads";
        }
    }
}

// A ground layer of terrain alone: its tiles are the terrain made once for each tile's elevation
// test where that is the same, and must be what a pass of their own makes over the part of the
// area in the tile. The area ends at 430 m, inside the terrain: the third column's tiles reach
// triangles past the area that their passes do not; the second row's reach past the terrain only.
// The layer may also hold terrain textures (images draped on the terrain), here one that lies
// partly past the area.
TEST_F(ScenarioTileExportTest, ATerrainOnlyGroundLayerGivesTheTilesOfItsOwnPasses)
{
    struct Case
    {
        const wchar_t* classes;
        const wchar_t* prefix;
    };
    for (const Case c : {Case{L"TerrainSurfaces", L"G"}, Case{L"TerrainSurfaces;TerrainTextures", L"D"}}) {
        SCOPED_TRACE(W2U(c.classes));
        if (c.prefix == std::wstring(L"D")) {
            // The ground layer is the last one with terrain: the first case's layer is then
            // made by passes of its own, this one from the shared terrain.
            QImage photo(16, 16, QImage::Format_ARGB32);
            photo.fill(qRgba(200, 30, 30, 255));
            ASSERT_TRUE(photo.save(toQ(db.FilesPath() + L"Resources/photo.png")));
            TerrainTexture draped(&db);
            draped.setUri(L"/Resources/photo.png");
            draped.setGeometry(GeometryBuffer::FromWkt(square(380, 150, 480, 290)));
            ASSERT_GT(draped.insert(), 0);
        }
        layer(c.classes, c.classes, c.prefix);
        area = GeometryBuffer::FromWkt(square(0, 0, 430, 300));
        out = root + L"package" + c.prefix + L"/";
        ASSERT_TRUE(File::CheckCreateDirectory(out));
        ASSERT_EQ(Scenario::Succeeded, run());
        std::vector<int16_t> classIds;
        for (const wchar_t* name : {L"TerrainSurfaces", L"TerrainTextures"}) {
            if (std::wstring(c.classes).find(name) != std::wstring::npos) {
                classIds.push_back(db.GetClassID(name));
            }
        }
        const ymr::BBox2d whole = area->GetBBox2d();
        for (int r = 0; r < 2; ++r) {
            for (int col = 0; col < 3; ++col) {
                SCOPED_TRACE(std::to_string(r) + "_" + std::to_string(col));
                const ymr::BBox2d box = ymr::makeBox2d(X0 + 200.0 * col, Y0 + 200.0 * r,
                                                       std::min(X0 + 200.0 * (col + 1), whole.max[0]),
                                                       std::min(Y0 + 200.0 * (r + 1), whole.max[1]));
                TileDataModelProcessor processor(ymr::Vec<3, double>{{X0, Y0, 0.0}});
                ASSERT_TRUE(
                    SmartCityGenerator::Generate(processor, *settings, box, std::wstring(), classIds));
                const TileDataPtr tile = processor.getTileData();
                ASSERT_TRUE(tile);
                TileDataPathUtil::ResolveTilePaths(*tile, settings->folders.resourcesPathResolver());
                std::vector<uint8_t> expected;
                ASSERT_TRUE(TileData2SFF::SerializeTile(*tile, nullptr, expected));
                QFile file(
                    toQ(out + c.prefix + L"_" + std::to_wstring(r) + L"_" + std::to_wstring(col) + L".sff"));
                ASSERT_TRUE(file.open(QIODevice::ReadOnly));
                EXPECT_TRUE(file.readAll() ==
                            QByteArray(reinterpret_cast<const char*>(expected.data()), int(expected.size())));
            }
        }
        // The ground image comes from this layer now: every pixel of it is drawn.
        const IImagePtr dds = DDSFileUtil::Load(out + L"lod.rgb.dds");
        ASSERT_TRUE(dds);
        const IImagePtr rgba = ImageUtil::CreateConvertedImage(*dds, IImage::RGBA8);
        ASSERT_TRUE(rgba);
        for (size_t i = 3; i < rgba->dataSize(); i += 4) {
            ASSERT_EQ(255, rgba->data()[i]) << "pixel " << i / 4;
        }
    }
}

// A cancel stops the run: status 2, and neither ground image nor height field, also when it
// comes once the first of them is written.
// A relief as users import it: the height grid in two files that meet at x = 250, and a texture
// in longitude and latitude over the whole area, draped on the ground. The ground image shows
// the texture (PVR: as drawn; DDS: within DXT5's error), with no hole where the grids meet, and
// the height field follows the terrain across that border. Before, the ground was one flat colour
// and had a transparent, sunken seam at the border.
TEST_F(ScenarioTileExportTest, TheGroundImageShowsTheDrapedTextureOverGridsThatMeet)
{
    Database relief;
    ASSERT_TRUE(relief.Create(root + L"Relief.sqlite", cs, root + L"schema.json"));
    ASSERT_TRUE(File::CheckCreateDirectory(relief.FilesPath() + L"Resources"));
    // Two grids of 2 m cells, rows from the north, heights at the cells' centres.
    for (int part = 0; part < 2; ++part) {
        const int columns = 125, rows = 150;
        IImagePtr heights = ImageUtil::CreateImage(columns, rows, IImage::Float32, 1);
        ASSERT_TRUE(heights);
        for (int r = 0; r < rows; ++r) {
            auto* line = reinterpret_cast<float*>(heights->rowBytes(unsigned(r)));
            for (int c = 0; c < columns; ++c) {
                line[c] = float(terrain(250.0 * part + 2.0 * c + 1, 300 - 2.0 * r - 1));
            }
        }
        ymr::Mat3d cells = ymr::Mat3d::identity();
        cells(0, 0) = 2, cells(0, 2) = X0 + 250.0 * part;
        cells(1, 1) = -2, cells(1, 2) = Y0 + 300;
        const std::wstring name = L"Resources/grid_" + std::to_wstring(part) + L".ymrgrd";
        ASSERT_TRUE(YmrGridRasterData::Save(relief.FilesPath() + name, *heights, cells, cs.get()));
        TerrainSurface grid(&relief);
        grid.setUri((L"/" + name).c_str());
        grid.setCellsX(columns);
        grid.setCellsY(rows);
        grid.setCellOrientation(cells);
        grid.setSurfaceType(0);
        grid.setGeometry(GeometryBuffer::FromWkt(square(250.0 * part, 0, 250.0 * part + 250, 300)));
        ASSERT_GT(grid.insert(), 0);
    }
    // The texture: 0.0001 degree a pixel over a little more than the area, a smooth gradient.
    const SRSCoordSysPtr ll = SRSCoordSys::Create(L"LL84");
    const SRSTransformPtr toLL = SRSTransform::Create(cs, ll), fromLL = SRSTransform::Create(ll, cs);
    ASSERT_TRUE(toLL && fromLL);
    ymr::BBox2d box = ymr::makeBox2d(X0 - 20, Y0 - 20, X0 + 520, Y0 + 320);
    ASSERT_TRUE(toLL->Transform(box));
    const double step = 0.0001, lon0 = box.min[0], lat1 = box.max[1];
    const int texW = int(std::ceil((box.max[0] - lon0) / step)),
              texH = int(std::ceil((lat1 - box.min[1]) / step));
    const auto colourAt = [&](double column, double row) {
        return std::array<double, 3>{
            {40 + 180 * column / texW, 30 + 160 * row / texH, 200 - 120 * column / texW}};
    };
    QImage texture(texW, texH, QImage::Format_RGB32);
    for (int r = 0; r < texH; ++r) {
        for (int c = 0; c < texW; ++c) {
            const auto rgb = colourAt(c + 0.5, r + 0.5);
            texture.setPixel(
                c, r, qRgb(int(std::lround(rgb[0])), int(std::lround(rgb[1])), int(std::lround(rgb[2]))));
        }
    }
    ASSERT_TRUE(texture.save(toQ(relief.FilesPath() + L"Resources/relief.png")));
    TerrainTexture image(&relief);
    image.setUri(L"/Resources/relief.png");
    image.setCSCode(L"LL84");
    image.setCellsX(texW);
    image.setCellsY(texH);
    ymr::Mat3d pixels = ymr::Mat3d::identity();
    pixels(0, 0) = step, pixels(0, 2) = lon0;
    pixels(1, 1) = -step, pixels(1, 2) = lat1;
    image.setCellOrientation(pixels);
    image.setGeometry(GeometryBuffer::FromWkt(square(-20, -20, 520, 320)));
    ASSERT_GT(image.insert(), 0);
    // A row whose image is missing: named once for the export, not once for every tile.
    TerrainTexture lost(&relief);
    lost.setUri(L"/Resources/lost.png");
    lost.setCellsX(10);
    lost.setCellsY(10);
    ymr::Mat3d lostCells = ymr::Mat3d::identity();
    lostCells(0, 2) = X0, lostCells(1, 2) = Y0;
    lost.setCellOrientation(lostCells);
    lost.setGeometry(GeometryBuffer::FromWkt(square(0, 0, 20, 20)));
    const int64_t lostId = lost.insert();
    ASSERT_GT(lostId, 0);
    Layer ground(&relief);
    ground.setName(L"Ground");
    ground.setClassNames(L"TerrainSurfaces;TerrainTextures");
    ground.setNamePrefix(L"G");
    ASSERT_GT(ground.insert(), 0);

    settings = std::make_unique<SmartCityGenerator::Settings>(relief.FilesPath(), root + L"resources");
    settings->db = &relief;
    settings->tempFolder = root;
    settings->transform.initForFlatWorld(cs, cs);
    ymrtest::LogCapture log;
    ASSERT_EQ(Scenario::Succeeded, run());
    const std::string missing = "Terrain texture " + std::to_string(lostId) + " has no image file";
    int named = 0;
    for (const auto& line : log.lines()) {
        named += line.message.find(missing) != std::string::npos;
    }
    EXPECT_EQ(named, 1);

    // The PVR's first level: 1024 x 1024 RGBA after a 52-byte header, row 0 in the north.
    QFile pvr(toQ(out + L"lod.rgb.pvr"));
    ASSERT_TRUE(pvr.open(QIODevice::ReadOnly));
    const QByteArray pvrBytes = pvr.readAll();
    ASSERT_GE(pvrBytes.size(), 52 + 1024 * 1024 * 4);
    const auto drawn = [&](int px, int py) {
        return reinterpret_cast<const uint8_t*>(pvrBytes.constData()) + 52 +
               (size_t(py) * 1024 + size_t(px)) * 4;
    };
    int transparent = 0;
    for (int py = 0; py < 1024; ++py) {
        for (int px = 0; px < 1024; ++px) {
            transparent += drawn(px, py)[3] != 255;
        }
    }
    EXPECT_EQ(0, transparent) << "pixels of the area without ground";
    const IImagePtr dds = DDSFileUtil::Load(out + L"lod.rgb.dds");
    ASSERT_TRUE(dds);
    const IImagePtr decoded = ImageUtil::CreateConvertedImage(*dds, IImage::RGBA8);
    ASSERT_TRUE(decoded);
    // Three points, one of them next to the grids' border; the texture's colour at each.
    for (const auto& [x, y] : std::vector<std::pair<double, double>>{{60, 40}, {251, 150}, {430, 270}}) {
        SCOPED_TRACE(std::to_string(x) + ", " + std::to_string(y));
        const int px = int(x / 500 * 1024), py = int((300 - y) / 300 * 1024);
        double lon = X0 + (px + 0.5) / 1024 * 500, lat = Y0 + 300 - (py + 0.5) / 1024 * 300;
        ASSERT_TRUE(toLL->Transform(lon, lat));
        const auto expected = colourAt((lon - lon0) / step, (lat1 - lat) / step);
        const uint8_t* got = drawn(px, py);
        const uint8_t* compressed = decoded->data() + (size_t(py) * 1024 + size_t(px)) * 4;
        for (int k = 0; k < 3; ++k) {
            EXPECT_NEAR(got[k], expected[size_t(k)], 3) << "channel " << k;
            EXPECT_NEAR(compressed[k], expected[size_t(k)], 12) << "channel " << k << " (DXT5)";
        }
    }
    // The height field (128 cells over 500 m) follows the plane across the border (column 64).
    const std::wstring hf = out + L"hf.grd";
    for (int row : {10, 64, 120}) {
        for (int column = 58; column < 70; ++column) {
            SCOPED_TRACE(std::to_string(row) + " / " + std::to_string(column));
            const double x = (column + 0.5) * 500 / 128, y = (row + 0.5) * 300 / 128;
            EXPECT_NEAR(heightCell(hf, column, row), terrain(x, y), 0.2);
        }
    }
    // The ground tiles carry the texture, converted into the package.
    bool textured = false;
    QDirIterator files(toQ(out), {"*.pvr"}, QDir::Files, QDirIterator::Subdirectories);
    while (files.hasNext()) {
        textured = textured || files.next().contains("relief.rgb");
    }
    EXPECT_TRUE(textured);
}

TEST_F(ScenarioTileExportTest, CancelWritesNoGroundProducts)
{
    const auto groundWritten = [this] {
        for (const wchar_t* name : {L"lod.rgb.dds", L"lod.rgb.pvr", L"hf.grd"}) {
            if (File::IsFile(out + name)) {
                return true;
            }
        }
        return false;
    };
    for (const bool late : {false, true}) {
        SCOPED_TRACE(late ? "late" : "at once");
        Progress::Listener cancel;
        std::atomic<bool> seen{false};
        cancel.interrupted = [&] {
            if (!seen && (!late || groundWritten())) {
                seen = true;
            }
            return seen.load();
        };
        const Progress::Listener previous = Progress::SetListener(cancel);
        const Scenario::StatusResult status = run();
        Progress::SetListener(previous);
        EXPECT_EQ(Scenario::Cancelled, status);
        EXPECT_TRUE(seen);
        EXPECT_FALSE(groundWritten());
    }
}

// What a progress listener sees of a run: the values in the order the listener got them and the
// value at the end.
struct SeenProgress
{
    std::mutex lock;
    std::vector<long long> values;
    long long total = -1;
    long long last = -1;

    Progress::Listener listener()
    {
        Progress::Listener l;
        l.changed = [this](const Progress& p) {
            const std::lock_guard<std::mutex> guard(lock);
            values.push_back(p.value());
        };
        l.finished = [this](const Progress& p) {
            const std::lock_guard<std::mutex> guard(lock);
            total = p.total();
            last = p.value();
        };
        return l;
    }

    bool neverBack() const { return std::is_sorted(values.begin(), values.end()); }
};

// Steps counted by many threads at once, as the export's threads count theirs: whatever order
// the threads reach the report in, the values shown only grow and the last is the total.
TEST(ScenarioTileExportProgress, StepsCountedFromManyThreadsOnlyGrowToTheTotal)
{
    constexpr int Threads = 8;
    constexpr long long Steps = 100000;
    SeenProgress seen;
    const Progress::Listener previous = Progress::SetListener(seen.listener());
    {
        Progress progress(L"Counting", Threads * Steps);
        std::vector<std::thread> threads;
        for (int t = 0; t < Threads; ++t) {
            threads.emplace_back([&progress] {
                for (long long i = 0; i < Steps; ++i) {
                    progress.advance();
                }
            });
        }
        for (std::thread& t : threads) {
            t.join();
        }
    }
    Progress::SetListener(previous);
    EXPECT_EQ(Threads * Steps, seen.total);
    EXPECT_EQ(seen.total, seen.last);
    EXPECT_EQ(size_t(Threads * Steps), seen.values.size());
    EXPECT_TRUE(seen.neverBack());
}

// A listener as the host's progress bars are: it reads the value, then hands it on to be shown
// (a queued call) under a lock of its own. Threads' reports that overlapped there would hand on
// a later count before an earlier one, and the bar would go back and could end below the total.
TEST(ScenarioTileExportProgress, AListenerThatReadsThenShowsNeverShowsTheCountGoBack)
{
    constexpr int Threads = 8;
    constexpr long long Steps = 20000;
    std::mutex lock;
    std::vector<long long> shown;
    Progress::Listener bar;
    bar.changed = [&](const Progress& p) {
        const long long value = p.value();
        std::this_thread::yield();
        const std::lock_guard<std::mutex> guard(lock);
        shown.push_back(value);
    };
    const Progress::Listener previous = Progress::SetListener(bar);
    {
        Progress progress(L"Counting", Threads * Steps);
        std::vector<std::thread> threads;
        for (int t = 0; t < Threads; ++t) {
            threads.emplace_back([&progress] {
                for (long long i = 0; i < Steps; ++i) {
                    progress.advance();
                }
            });
        }
        for (std::thread& t : threads) {
            t.join();
        }
    }
    Progress::SetListener(previous);
    ASSERT_EQ(size_t(Threads * Steps), shown.size());
    EXPECT_TRUE(std::is_sorted(shown.begin(), shown.end()));
    EXPECT_EQ(Threads * Steps, shown.back());
}

// A run over many tiles on several threads ends showing its total: a step for every tile and
// for every layer of it, 60 tiles of 4 steps each.
TEST_F(ScenarioTileExportTest, AFinishedRunShowsItsTotal)
{
    const int threads = omp_get_max_threads();
    omp_set_num_threads(std::max(threads, 4));
    SeenProgress seen;
    const Progress::Listener previous = Progress::SetListener(seen.listener());
    const Scenario::StatusResult status = run(50);
    Progress::SetListener(previous);
    omp_set_num_threads(threads);
    ASSERT_EQ(Scenario::Succeeded, status);
    EXPECT_EQ(60 * 4, seen.total);
    EXPECT_EQ(seen.total, seen.last);
    ASSERT_FALSE(seen.values.empty());
    EXPECT_EQ(seen.total, seen.values.back());
    EXPECT_TRUE(seen.neverBack());
}

// An exception in one tile's work is logged, the other tiles are still made, and the run fails:
// its package would miss that tile.
TEST_F(ScenarioTileExportTest, ExceptionInOneTileLeavesTheOthersAndFailsTheRun)
{
    ymrtest::LogCapture log;
    Progress::Listener failing;
    std::atomic<bool> thrown{false};
    failing.changed = [&](const Progress& p) {
        // Other tiles' threads move the value on meanwhile, so "2" itself may never be seen.
        if (p.value() >= 2 && !thrown.exchange(true)) {
            throw std::runtime_error("injected");
        }
    };
    const Progress::Listener previous = Progress::SetListener(failing);
    const Scenario::StatusResult status = run();
    Progress::SetListener(previous);
    EXPECT_EQ(Scenario::Failed, status);
    EXPECT_TRUE(thrown);
    EXPECT_TRUE(log.contains("Exception during generation of SmartCity tile: injected"));
    EXPECT_TRUE(log.contains(log4cplus::ERROR_LOG_LEVEL, "the package would miss them"));
    // The tile that met the exception lost at most its two layers' files.
    EXPECT_GE(tileFiles().size(), 6u);
    EXPECT_FALSE(File::IsFile(out + L"hf.grd"));
}

TEST_F(ScenarioTileExportTest, AResourceNamedLikeTheGroundImageKeepsItsOwnFile)
{
    // The kiosk's texture lies at the top of the model's files, where "lod" would give the ground
    // image's names.
    SffFile kiosk;
    ASSERT_TRUE(SffFile::Read(db.FilesPath() + L"Resources/kiosk/kiosk.sff", kiosk));
    kiosk.materials.front().texture = L"../../lod.png";
    ASSERT_TRUE(kiosk.write(db.FilesPath() + L"Resources/kiosk/kiosk.sff"));
    ASSERT_TRUE(
        QFile::copy(toQ(db.FilesPath() + L"Resources/kiosk/wood.png"), toQ(db.FilesPath() + L"lod.png")));
    ASSERT_EQ(Scenario::Succeeded, run());

    SffFile tile;
    ASSERT_TRUE(SffFile::Read(out + L"B_1_1.sff", tile));
    std::wstring texture;
    for (const auto& m : tile.materials) {
        texture = m.texture.empty() ? texture : m.texture;
    }
    ASSERT_FALSE(texture.empty());
    EXPECT_NE(L"lod.rgb", texture);
    const IImagePtr own = DDSFileUtil::Load(out + texture + L".dds");
    ASSERT_TRUE(own);
    EXPECT_EQ(8u, own->width());
    const IImagePtr ground = DDSFileUtil::Load(out + L"lod.rgb.dds");
    ASSERT_TRUE(ground);
    EXPECT_EQ(1024u, ground->width());
}

// A grid of more tiles than the limit is refused before anything is written.
TEST_F(ScenarioTileExportTest, OversizedGridIsRefused)
{
    ymrtest::LogCapture log;
    EXPECT_EQ(Scenario::Failed, run(0.01f));
    EXPECT_TRUE(log.contains("choose a larger tile size"));
    EXPECT_TRUE(tileFiles().empty());
    EXPECT_FALSE(File::IsFile(out + L"hf.grd"));
}

TEST_F(ScenarioTileExportTest, GridsOverTheLimitOrWithoutTilesAreRefused)
{
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case
    {
        const char* name;
        float width, height, tileSize;
        const char* message;
        // The area's side when it is not the model's: one that single precision cannot hold
        // gives no grid, as the publishing run makes it from the area.
        double areaSide = 0;
    } cases[] = {
        {"one tile over the limit", 2049, 2048, 1, "more than"},
        {"rows times columns beyond 32 bits", 1e6f, 1e6f, 0.01f, "more than"},
        {"the smallest tile size", 500, 300, std::numeric_limits<float>::denorm_min(), "more than"},
        {"tile size 0", 500, 300, 0, "holds no tile"},
        {"negative tile size", 500, 300, -200, "holds no tile"},
        {"infinite tile size", 500, 300, inf, "holds no tile"},
        {"NaN tile size", 500, 300, nan, "holds no tile"},
        {"infinite extent", inf, 300, 200, "holds no tile"},
        {"NaN extent", 500, nan, 200, "holds no tile"},
        {"no width", 0, 300, 200, "holds no tile"},
        {"an area of 1e300", inf, inf, 200, "too large", 1e300},
        {"an area of 1e39 with the smallest tile size", inf, inf, std::numeric_limits<float>::denorm_min(),
         "too large", 1e39},
        {"an area of 1e300 without a tile size", inf, inf, 0, "holds no tile", 1e300},
    };
    const GeometryBufferPtr modelArea = area;
    // A square of that side at the model's corner, its numbers in exponent form.
    const auto squareOf = [](double side) {
        const auto p = [](double x, double y) {
            return QString::number(X0 + x, 'g', 17).toStdWString() + L" " +
                   QString::number(Y0 + y, 'g', 17).toStdWString();
        };
        return L"POLYGON ((" + p(0, 0) + L", " + p(side, 0) + L", " + p(side, side) + L", " + p(0, side) +
               L", " + p(0, 0) + L"))";
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ymrtest::LogCapture log;
        area = c.areaSide > 0 ? GeometryBuffer::FromWkt(squareOf(c.areaSide)) : modelArea;
        ASSERT_TRUE(area);
        EXPECT_EQ(Scenario::Failed, run(c.tileSize, c.width, c.height));
        EXPECT_TRUE(log.contains(log4cplus::ERROR_LOG_LEVEL, c.message));
        EXPECT_FALSE(log.contains(log4cplus::ERROR_LOG_LEVEL,
                                  c.message == std::string("too large") ? "holds no tile" : "too large"));
        EXPECT_TRUE(QDir(toQ(out)).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).isEmpty());
    }
}

} // namespace kvo
