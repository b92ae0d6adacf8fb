// The height mosaic's text, line by line.

#include "core_api/Import/Raster/HeightMosaicWriter.h"

#include "YMR_Core/SRSCoordSys.h"
#include "YMR_Core/StringUtils.h"

#include <QTemporaryDir>

#include <cpl_conv.h>
#include <gtest/gtest.h>
#include <ogr_srs_api.h>

#include <fstream>
#include <iterator>

using kvo::api::RasterTileRecord;

namespace {

// Checks the VRT text of the height mosaic, once in full for a small set of tiles and then in
// pieces for the coordinate system and the height unit. write() runs the writer in a temporary
// folder and returns the file's whole text, so the tests only compare strings. tile() fills the
// records it is given, and gdalWkt() supplies definitions for systems that join a plane with a
// separate height system.
std::string write(const ymr::Mat3d& m, const kvo::SRSCoordSys* cs, const std::vector<RasterTileRecord>& tiles)
{
    QTemporaryDir tmp;
    const std::string path = tmp.path().toStdString() + "/_terrain_surface_.vrt";
    // EXPECT rather than ASSERT, because a function that returns a value cannot use ASSERT. After
    // a failure the test goes on with whatever text could be read.
    EXPECT_TRUE(kvo::api::writeHeightMosaic(kvo::U2W(path), {{3000, 2500}}, m, cs, tiles));
    std::ifstream in(path);
    // The text is copied out before the locals go. The stream, declared after the folder, is
    // closed before the folder is removed.
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// The WKT that GDAL makes of a system it reads (compound codes "EPSG:h+v" too).
std::wstring gdalWkt(const char* code)
{
    OGRSpatialReferenceH srs = OSRNewSpatialReference(nullptr);
    char* wkt = nullptr;
    // This WKT version can describe a geographic system with a height axis, such as EPSG:4979 used
    // below. GDAL expects the option list to end with a null.
    const char* options[] = {"FORMAT=WKT2_2019", nullptr};
    std::wstring out;
    // The export runs only if the code was understood; on either failure the result stays empty.
    if (OSRSetFromUserInput(srs, code) == OGRERR_NONE &&
        OSRExportToWktEx(srs, &wkt, options) == OGRERR_NONE) {
        out = kvo::U2W(wkt);
    }
    // GDAL allocated the text, so GDAL's own free must release it, and only after the copy above.
    // It accepts null, which covers a failed import.
    CPLFree(wkt);
    OSRDestroySpatialReference(srs);
    return out;
}

RasterTileRecord tile(const std::wstring& uri, int64_t w, int64_t h, int64_t x, int64_t y)
{
    RasterTileRecord r;
    r.uri = uri, r.cellsX = w, r.cellsY = h, r.offsetX = x, r.offsetY = y;
    return r;
}

} // namespace

TEST(HeightMosaicWriter, DescribesTheRasterAndOneSourcePerWrittenTile)
{
    // The translation gives the raster's origin and the diagonal its cell size, negative in y
    // because rows run downwards. In the text they appear in GDAL's order: origin x, cell width,
    // 0, origin y, 0, cell height.
    ymr::Mat3d m = ymr::translation2d(412345.5, 5678901.25);
    m(0, 0) = 0.1, m(1, 1) = -0.1;
    const std::string text =
        write(m, nullptr,
              {tile(L"/Resources/TerrainSurfaces/g/1_0_0.ymrgrd", 2048, 2048, 0, 0), tile(L"", 5, 5, 9, 9),
               tile(L"/Resources/TerrainSurfaces/g/1_1_0.ymrgrd", 952, 2048, 2048, 0)});
    // The comparison is exact, down to spaces and the last line break. Three records give two
    // sources, since the 5 x 5 one in the middle counts as not written. Each source names the last
    // part of its uri with .vrt as the extension. SrcRect covers the whole tile from 0, 0, and
    // DstRect puts it at its offset: the second starts at column 2048 and ends at 2048 + 952 =
    // 3000, the raster's width. Numbers carry 17 digits, so 0.1 reads back as the same double.
    EXPECT_EQ(text, "<VRTDataset rasterXSize=\"3000\" rasterYSize=\"2500\">\n"
                    "  <GeoTransform>412345.5, 0.10000000000000001, 0, 5678901.25, 0, -0.10000000000000001"
                    "</GeoTransform>\n"
                    "  <VRTRasterBand dataType=\"Float32\" band=\"1\">\n"
                    "    <NoDataValue>-3.4028234663852886e+38</NoDataValue>\n"
                    "    <UnitType>m</UnitType>\n"
                    "    <Offset>0</Offset>\n"
                    "    <Scale>1</Scale>\n"
                    "    <Description>Terrain Surface Height</Description>\n"
                    "    <SimpleSource>\n"
                    "      <SourceFilename relativetoVRT=\"1\">1_0_0.vrt</SourceFilename>\n"
                    "      <SourceBand>1</SourceBand>\n"
                    "      <SourceProperties RasterXSize=\"2048\" RasterYSize=\"2048\" DataType=\"Float32\" "
                    "BlockXSize=\"2048\" BlockYSize=\"1\"/>\n"
                    "      <SrcRect xOff=\"0\" yOff=\"0\" xSize=\"2048\" ySize=\"2048\"/>\n"
                    "      <DstRect xOff=\"0\" yOff=\"0\" xSize=\"2048\" ySize=\"2048\"/>\n"
                    "    </SimpleSource>\n"
                    "    <SimpleSource>\n"
                    "      <SourceFilename relativetoVRT=\"1\">1_1_0.vrt</SourceFilename>\n"
                    "      <SourceBand>1</SourceBand>\n"
                    "      <SourceProperties RasterXSize=\"952\" RasterYSize=\"2048\" DataType=\"Float32\" "
                    "BlockXSize=\"952\" BlockYSize=\"1\"/>\n"
                    "      <SrcRect xOff=\"0\" yOff=\"0\" xSize=\"952\" ySize=\"2048\"/>\n"
                    "      <DstRect xOff=\"2048\" yOff=\"0\" xSize=\"952\" ySize=\"2048\"/>\n"
                    "    </SimpleSource>\n"
                    "  </VRTRasterBand>\n"
                    "</VRTDataset>\n");
}

TEST(HeightMosaicWriter, NamesTheCoordinateSystemAndItsHeightUnit)
{
    const auto feet = kvo::SRSCoordSys::Create(L"EPSG:2227"); // California zone 3, US survey feet
    const auto ll = kvo::SRSCoordSys::Create(L"LL84");
    ASSERT_TRUE(feet && ll);
    const std::string inFeet = write(ymr::Mat3d::identity(), feet.get(), {});
    // The quotes of the WKT must be escaped, as it stands inside an XML element.
    EXPECT_NE(inFeet.find("  <SRS>PROJCS[&quot;NAD83 / California zone 3 (ftUS)&quot;"), std::string::npos);
    // Without a vertical system, a projected system's own unit serves for the heights.
    EXPECT_NE(inFeet.find("<UnitType>usft</UnitType>"), std::string::npos);
    // Degrees measure the plane of a geographic system, not its heights.
    EXPECT_NE(write(ymr::Mat3d::identity(), ll.get(), {}).find("<UnitType>m</UnitType>"), std::string::npos);
    // A vertical system says the heights' unit, whatever the plane's.
    for (const auto& [code, unit] : {std::pair{"EPSG:32632+6360", "usft"},
                                     {"EPSG:2227+5703", "m"},
                                     {"EPSG:32615+8228", "ft"},
                                     {"EPSG:4979", "m"}}) {
        SCOPED_TRACE(code);
        // In the first pair the plane is in metres and the heights are in US survey feet, and in
        // the second it is the other way round, so taking the plane's unit would fail both.
        const auto cs = kvo::SRSCoordSys::Create(gdalWkt(code));
        ASSERT_TRUE(cs);
        // The tags belong to the search: a bare "ft" would also be found inside "usft".
        EXPECT_NE(write(ymr::Mat3d::identity(), cs.get(), {})
                      .find("<UnitType>" + std::string(unit) + "</UnitType>"),
                  std::string::npos);
    }
}
