/*
 * Turns a group of raster files into tiles on disk and one database row per tile. impl finds the
 * clip box and hands over to CreateRasterTiles, which opens the files as one raster, wraps it for
 * the configured offsets and scale, lets the image pyramid write the tiles and then commits their
 * records. Rows come after the tiles because they need the names, footprints and value ranges
 * gathered while writing. Heights of more than one tile also get a mosaic, written last.
 */
#include "core_api/Import/Raster/RasterDataImporter.h"

#include "core_api/Import/Raster/HeightMosaicWriter.h"
#include "core_api/Import/Raster/RasterDataImportConfig.h"
#include "core_api/Import/Raster/RasterTileIO.h"
#include "core_api/Import/Raster/ReorientedRasterData.h"
#include "core_api/Import/Raster/ScaleAndBiasRasterData.h"

#include "YMR_Core/Processors.h"
#include "YMR_Core/Progress.h"
#include "YMR_Core/SRSTransform.h"
#include "YMR_Core/StringUtils.h"
#include "YMR_Data/City.h"
#include "YMR_Data/Database.h"
#include "YMR_Data/TerrainSurface.h"
#include "YMR_Raster/GdalCall.h"
#include "YMR_Raster/MultiSourceRasterData.h"
#include "YMR_Raster/RasterUtils.h"

#include <cmath>

namespace kvo::api {

namespace {
double orZero(double v)
{
    // An offset that was never set is NaN; as zero it drops out of the sums and comparisons that
    // follow.
    return std::isnan(v) ? 0.0 : v;
}

bool inside(const ymr::BBox2d& box, const ymr::BBox2d& valid)
{
    for (int i = 0; i < 2; ++i) {
        // Touching the border still counts as inside.
        if (box.min[i] < valid.min[i] || box.max[i] > valid.max[i]) {
            return false;
        }
    }
    return true;
}
// The unit of the heights: a vertical axis of the coordinate system says it; without one the
// band's own unit does (GDAL's unit type, "ft", "metre"); else the system's assumed unit.
// note says what was taken when the two disagree or the band's unit is not read.
kvo::Unit heightUnitOf(const kvo::SRSCoordSys* cs, const std::wstring& bandUnit, std::wstring& note)
{
    // Without a coordinate system heights are assumed to be metres.
    const kvo::Unit assumed = cs ? cs->GetHeightUOM() : kvo::Unit::Meter;
    const kvo::Unit band = kvo::UnitFromSymbol(bandUnit.c_str());
    const wchar_t* assumedName = kvo::UnitConverter::UnitToEnglishAbbr(assumed);
    const std::wstring taken = assumedName ? assumedName : L"m";
    if (cs && cs->HasHeightAxis()) {
        // For example, a band marked "ft" under a vertical axis in metres: the heights stay in
        // metres and the note tells the user.
        if (kvo::IsUnitOfLength(band) && band != assumed) {
            note = L"The height band's unit \"" + bandUnit +
                   L"\" differs from the vertical coordinate system's (" + taken +
                   L"); the heights are taken in " + taken + L".";
        }
        return assumed;
    }
    if (kvo::IsUnitOfLength(band)) {
        return band;
    }
    // A blank unit says nothing, so it causes no note.
    if (!kvo::StringUtils::Trim(bandUnit).empty()) {
        note = L"The height band's unit \"" + bandUnit +
               L"\" is no unit of length; the heights are taken in " + taken + L".";
    }
    return assumed;
}
} // namespace

const wchar_t* const RasterDataImporter::MosaicName = L"_terrain_surface_.vrt";

RasterDataImporter::RasterDataImporter(const RasterDataImportConfig* config_)
    : DataImporter(config_), rasterConfig(config_)
{
}

bool RasterDataImporter::impl()
{
    const std::vector<std::wstring> files = kvo::StringUtils::Split(rasterConfig->connectionString, L';');
    // An empty box means no clipping, here and in CreateRasterTiles.
    const ymr::BBox2d clip = rasterConfig->clipToModelExtent ? clipBox() : ymr::BBox2d();
    // The run writes into an empty staging folder and swaps it with the resource folder on
    // success, so the earlier tiles stay until then.
    return CreateRasterTiles(files, clip);
}

ymr::BBox2d RasterDataImporter::clipBox() const
{
    ymr::BBox2d clip;
    kvo::City city(config->database);
    if (city.querySequential() && city.readNext()) {
        if (const kvo::GeometryBufferPtr boundary = city.getBoundary(true)) {
            // The box is copied out, so it stays usable after the query ends.
            clip = boundary->GetBBox2d();
        }
    }
    city.endQuery();
    if (clip.isEmpty()) {
        return clip;
    }
    const auto source = sourceCS();
    // The boundary is in the model's system while cells are placed in the raster's, so the box is
    // converted from target to source. Without a transform it is used as it is.
    const auto transform = kvo::SRSTransform::Create(targetCS(), source);
    // Transform changes clip in place, so it must run before the inside test. If it fails, or the
    // box leaves the area where the source system is valid, clipping is given up and the whole
    // raster is imported, since a distorted box would cut out the wrong cells.
    if (transform && !(transform->Transform(clip) && inside(clip, source->GetBoundary()))) {
        return ymr::BBox2d();
    }
    return clip;
}

bool RasterDataImporter::CreateRasterTiles(const std::vector<std::wstring>& files, const ymr::BBox2d& clip)
{
    kvo::IRasterDataPtr raster = kvo::MultiSourceRasterData::OpenFromFiles(files);
    if (!raster) {
        fail(L"Could not open the raster " + rasterConfig->connectionString + L".");
        return false;
    }
    if (!raster->isGeoReferenced()) {
        fail(L"The raster " + rasterConfig->connectionString + L" is not geo-referenced.");
        return false;
    }
    const bool texture = rasterConfig->isTexture();
    const double offsetX = orZero(rasterConfig->offset[0]), offsetY = orZero(rasterConfig->offset[1]);
    if (offsetX != 0 || offsetY != 0) {
        // Multiplying from the left shifts in world units: an offset of 10 moves cells of 2 m by
        // 10 m, not by 10 cells.
        raster = std::make_shared<kvo::ReorientedRasterData>(raster, ymr::translation2d(offsetX, offsetY) *
                                                                         raster->getCellToWorld());
    }
    const double scaleZ = orZero(rasterConfig->scaling[2]), offsetZ = orZero(rasterConfig->offset[2]);
    // Only heights are scaled and shifted; the values of a texture are colours.
    if (!texture && (scaleZ != 1 || offsetZ != 0)) {
        raster = std::make_shared<kvo::ScaleAndBiasRasterData>(raster, static_cast<float>(scaleZ),
                                                               static_cast<float>(offsetZ));
    }

    // Texture tiles are compressed in blocks of 4 x 4 cells; height tiles keep the raster's own
    // cells, so that an odd size gets no column of no-data and no wider footprint.
    const int64_t multiple = texture ? 4 : 1;
    const ymr::Vec<2, int64_t> size = raster->getSize();
    // Starts as the whole raster and is narrowed only when there is a clip box.
    kvo::CellBox region = kvo::makeCellBox(0, 0, size[0], size[1]);
    if (!clip.isEmpty()) {
        region = kvo::RasterUtils::CalculateCellRegion(clip, *raster, multiple, multiple, false, nullptr);
    }
    if (kvo::isEmptyCellBox(region)) {
        fail(L"The raster has no cells inside the model's extent; nothing to import.");
        return false;
    }

    const auto source = sourceCS();
    kvo::Progress progress(L"Creating raster tiles...", 0, 1, true);
    // The writer gets a plain pointer to the raster, so all wrapping has to be done by now and
    // raster must not be replaced below.
    RasterTileIO writer(region, multiple, raster.get(), this, rasterConfig, source);
    std::wstring why;
    if (!writer.prepare(why)) {
        fail(L"The raster " + rasterConfig->connectionString + L" cannot be tiled as configured: " + why +
             L".");
        return false;
    }
    // Tiles are read once each, in Z order: GDAL's block cache would only fill with blocks that
    // are not read again. A few rows of blocks per thread are kept.
    const kvo::GdalCacheLimit cacheLimit(int64_t(kvo::UsableProcessors()) * (4 << 20));
    const auto result = kvo::ImagePyramid::Create(writer, writer, multiple, &progress);
    // Cancelling is kept apart from failing: the run is marked and ends without an error message.
    if (result == kvo::ImagePyramid::Cancelled) {
        markCancelled();
        return false;
    }
    if (result != kvo::ImagePyramid::Completed) {
        const std::wstring why = writer.failure();
        fail(L"The raster tiles of " + rasterConfig->connectionString + L" could not be made" +
             (why.empty() ? L"." : L": " + why));
        return false;
    }
    const std::vector<RasterTileRecord> tiles = writer.takeRecords();

    kvo::Unit heightUnit = kvo::Unit::Unknown;
    if (!texture) {
        std::vector<unsigned long long> bands;
        rasterConfig->getBands(bands);
        std::wstring note;
        heightUnit = heightUnitOf(
            source.get(), bands.empty() ? std::wstring() : raster->getBandUnit(unsigned(bands[0])), note);
        if (!note.empty()) {
            noteChange(note);
        }
    }
    // Rows store heights in metres: a maximum of 1000 in feet is saved as 304.8. The mosaic below
    // keeps the raster's values and names their unit instead.
    const double heightFactor = kvo::UnitConverter::UnitToMeters(heightUnit, 1.0);
    const std::wstring code = source ? source->GetCode() : std::wstring();
    kvo::TerrainBase row(config->database, config->targetClassName);
    // The counters may already hold earlier work, so the difference is what counts these tiles.
    const uint64_t before = insertedCount + updatedCount;
    row.beginBulk();
    for (const RasterTileRecord& t : tiles) {
        if (t.uri.empty()) {
            continue;
        }
        // The tile's name identifies it again on the next import: an unchanged tile keeps its row.
        row.setExternalID(t.uri.c_str());
        row.setUri(t.uri.c_str());
        row.setCSCode(code.c_str());
        row.setCellsX(t.cellsX);
        row.setCellsY(t.cellsY);
        row.setCellOrientation(t.cellOrientation);
        if (!texture) {
            row.setInt(kvo::TerrainSurface::_SurfaceType(), 0);
            // Two triangles per cell: 256 x 256 cells give 131072.
            row.setInt(kvo::TerrainSurface::_NumberOfTriangles(), t.cellsX * t.cellsY * 2);
            if (!t.valueRange.isEmpty()) {
                row.setDouble(kvo::TerrainSurface::_MinZ(), t.valueRange.min[0] * heightFactor);
                row.setDouble(kvo::TerrainSurface::_MaxZ(), t.valueRange.max[0] * heightFactor);
            }
        }
        auto footprint = kvo::GeometryBuffer::FromBBox(t.footprint);
        // The footprint is still in the raster's system and is converted in place. A tile that
        // cannot be converted ends the loop with break, not return, so that endBulk below still
        // runs.
        if (!geoTransform(*footprint)) {
            fail(L"The tile " + t.uri + L" has no place in the model's coordinate system.");
            break;
        }
        row.setGeometry(footprint);
        commit(row);
        if (failed()) {
            break;
        }
    }
    row.endBulk();
    if (failed()) {
        return false;
    }
    const uint64_t committed = insertedCount + updatedCount - before;
    // Catches rows that were neither inserted nor updated although no commit reported a failure.
    if (committed != tiles.size()) {
        fail(L"Only " + std::to_wstring(committed) + L" of " + std::to_wstring(tiles.size()) +
             L" tile rows could be written.");
        return false;
    }

    // A single tile already is the whole raster, so it needs no mosaic.
    if (!texture && committed > 1) {
        std::wstring rel, abs;
        internalResourceName(MosaicName, rel, abs);
        // Multiplying from the right shifts in cells, unlike the offset above: a region starting
        // at column 100 of 2 m cells moves the origin by 200 m.
        const ymr::Mat3d origin =
            raster->getCellToWorld() * ymr::translation2d(double(region.min[0]), double(region.min[1]));
        const ymr::Vec<2, int64_t> regionSize{{region.max[0] - region.min[0], region.max[1] - region.min[1]}};
        if (abs.empty() || !writeHeightMosaic(abs, regionSize, origin, source.get(), tiles, heightUnit)) {
            fail(L"Could not write the height mosaic " + abs + L".");
            return false;
        }
    }
    // With no records both counts are 0 and the comparison above passes, so an import without
    // tiles is turned into false here.
    return !tiles.empty();
}

} // namespace kvo::api
