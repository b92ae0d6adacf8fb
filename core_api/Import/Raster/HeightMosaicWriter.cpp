/*
 * Writes a GDAL virtual raster as plain XML text: size, coordinate system and placement first,
 * then one Float32 band with a source element for each stored tile. The stream is not tested
 * between the steps; its error state collects failures until the end, where it decides the result.
 */
#include "core_api/Import/Raster/HeightMosaicWriter.h"

#include "YMR_Core/File.h"
#include "YMR_Core/Image.h"
#include "YMR_Core/SRSCoordSys.h"
#include "YMR_Core/StringUtils.h"
#include "YMR_Core/Units.h"

#include <fstream>
#include <iomanip>

namespace kvo::api {

namespace {
// The unit of the heights. A geographic system measures its plane in degrees, its heights not.
std::string heightUnitName(const kvo::SRSCoordSys* coordSys, kvo::Unit unit)
{
    // An explicit unit wins over the coordinate system's. Whatever is then no unit of length, or
    // has no abbreviation, is written as "m".
    if (unit == kvo::Unit::Unknown && coordSys) {
        unit = coordSys->GetHeightUOM();
    }
    const wchar_t* abbr = kvo::IsUnitOfLength(unit) ? kvo::UnitConverter::UnitToEnglishAbbr(unit) : nullptr;
    return abbr && *abbr ? kvo::W2U(abbr) : "m";
}
} // namespace

bool writeHeightMosaic(const std::wstring& path, const ymr::Vec<2, int64_t>& size, const ymr::Mat3d& m,
                       const kvo::SRSCoordSys* coordSys, const std::vector<RasterTileRecord>& tiles,
                       kvo::Unit heightUnit)
{
    std::ofstream out(kvo::W2U(path), std::ios::trunc);
    // 17 significant digits bring a double back unchanged when the text is read.
    out << std::setprecision(17);
    out << "<VRTDataset rasterXSize=\"" << size[0] << "\" rasterYSize=\"" << size[1] << "\">\n";
    if (coordSys) {
        out << "  <SRS>" << kvo::W2U(kvo::StringUtils::xmlEncode(coordSys->GetWkt())) << "</SRS>\n";
    }
    // GDAL wants the origin before the steps, row by row, while the matrix keeps the origin in
    // column 2. Cells of 2 with the origin at (100, 500) and rows running down give "100, 2, 0,
    // 500, 0, -2".
    out << "  <GeoTransform>" << m(0, 2) << ", " << m(0, 0) << ", " << m(0, 1) << ", " << m(1, 2) << ", "
        << m(1, 0) << ", " << m(1, 1) << "</GeoTransform>\n";
    out << "  <VRTRasterBand dataType=\"Float32\" band=\"1\">\n";
    out << "    <NoDataValue>" << kvo::IImage::NoDataValue << "</NoDataValue>\n";
    out << "    <UnitType>" << heightUnitName(coordSys, heightUnit) << "</UnitType>\n";
    out << "    <Offset>0</Offset>\n";
    out << "    <Scale>1</Scale>\n";
    out << "    <Description>Terrain Surface Height</Description>\n";
    for (const RasterTileRecord& t : tiles) {
        // A tile without a file gets no source, so its area reads as the no-data value.
        if (t.uri.empty()) {
            continue;
        }
        // Only the file name is kept, because the source is looked up relative to the mosaic: both
        // have to lie in the same folder.
        const std::string file = kvo::W2U(kvo::StringUtils::xmlEncode(
            kvo::File::FileName(kvo::File::ReplaceExtensionName(t.uri, L".vrt"))));
        out << "    <SimpleSource>\n";
        out << "      <SourceFilename relativetoVRT=\"1\">" << file << "</SourceFilename>\n";
        out << "      <SourceBand>1</SourceBand>\n";
        out << "      <SourceProperties RasterXSize=\"" << t.cellsX << "\" RasterYSize=\"" << t.cellsY
            << "\" DataType=\"Float32\" BlockXSize=\"" << t.cellsX << "\" BlockYSize=\"1\"/>\n";
        out << "      <SrcRect xOff=\"0\" yOff=\"0\" xSize=\"" << t.cellsX << "\" ySize=\"" << t.cellsY
            << "\"/>\n";
        // Same size as SrcRect, so cells are placed one to one without resampling.
        out << "      <DstRect xOff=\"" << t.offsetX << "\" yOff=\"" << t.offsetY << "\" xSize=\"" << t.cellsX
            << "\" ySize=\"" << t.cellsY << "\"/>\n";
        out << "    </SimpleSource>\n";
    }
    out << "  </VRTRasterBand>\n";
    out << "</VRTDataset>\n";
    out.close();
    return !out.fail();
}

} // namespace kvo::api
