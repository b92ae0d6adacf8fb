/*
 * Decides which rasters are tiles of one grid and joins such tiles into a single raster. One
 * pairwise test, sameMosaic, serves both the grouping and the opening, and compares each raster
 * with the first of its group or list. Opening goes from files to rasters, from these to a GDAL
 * virtual raster built in memory, and then to that raster's XML text, from which the mosaic is
 * opened as a raster of its own. Failures come back as null.
 */
#include "YMR_Raster/MultiSourceRasterData.h"

#include "YMR_Core/Log.h"
#include "YMR_Core/SRSCoordSys.h"
#include "YMR_Core/StringUtils.h"
#include "YMR_Core/Units.h"
#include "YMR_Raster/GdalCall.h"
#include "YMR_Raster/GdalRasterData.h"
#include "YMR_Raster/LogSources.h"

#include <gdal.h>
#include <gdal_utils.h>

#include <cmath>

namespace kvo {

namespace {
bool near(double a, double b, double tolerance)
{
    return std::fabs(a - b) <= tolerance;
}

// How far a value lies from the nearest whole number.
double offGrid(double cells)
{
    // The distance is at most 0.5 and ignores direction: 1023.9996 and 1024.0004 both give 0.0004.
    return std::fabs(cells - std::round(cells));
}

// Two names of one unit ("ft", "foot"), or the same name.
bool sameUnit(const std::wstring& a, const std::wstring& b)
{
    // When only b's symbol is unknown the units differ; the names are compared as text, without
    // case or outer blanks, only when a's symbol is unknown.
    const Unit ua = UnitFromSymbol(a.c_str());
    return ua != Unit::Unknown
               ? ua == UnitFromSymbol(b.c_str())
               : StringUtils::ToLower(StringUtils::Trim(a)) == StringUtils::ToLower(StringUtils::Trim(b));
}

// True when b can join a mosaic of a: the same bands (values in the same unit) and cell size,
// the same coordinate system, cells on one grid, neither rotated.
bool sameMosaic(const IRasterData& a, const IRasterData& b)
{
    if (a.getBandCount() != b.getBandCount()) {
        return false;
    }
    for (unsigned i = 0; i < a.getBandCount(); ++i) {
        if (a.getBandBitDepth(i) != b.getBandBitDepth(i) ||
            a.getBandSampleFormat(i) != b.getBandSampleFormat(i) ||
            !sameUnit(a.getBandUnit(i), b.getBandUnit(i))) {
            return false;
        }
    }
    // Both rasters have a coordinate system or both have none; one with and one without do not
    // mix.
    const auto csA = a.getCoordSys(), csB = b.getCoordSys();
    if (bool(csA) != bool(csB) || (csA && !csA->IsSame(*csB))) {
        return false;
    }
    const ymr::Mat3d ma = a.getCellToWorld(), mb = b.getCellToWorld();
    // Only a's cell sizes are tested for zero, as they are the divisors below; a zero size in b
    // fails the comparison with a's.
    if (ma(0, 1) != 0 || ma(1, 0) != 0 || mb(0, 1) != 0 || mb(1, 0) != 0 || ma(0, 0) == 0 || ma(1, 1) == 0) {
        return false;
    }
    // The sizes keep their sign, so a raster with rows running north does not match one with rows
    // running south. The tolerance is relative, so it works alike for metres and degrees.
    const double sx = ma(0, 0), sy = ma(1, 1);
    if (!near(mb(0, 0), sx, std::fabs(sx) * 1e-9) || !near(mb(1, 1), sy, std::fabs(sy) * 1e-9)) {
        return false;
    }
    // A thousandth of a cell covers the rounding of origins written as decimal text.
    return offGrid((mb(0, 2) - ma(0, 2)) / sx) < 1e-3 && offGrid((mb(1, 2) - ma(1, 2)) / sy) < 1e-3;
}

} // namespace

std::vector<std::vector<size_t>>
MultiSourceRasterData::CreateGroupsFromRasters(const std::vector<IRasterDataPtr>& rasters)
{
    std::vector<std::vector<size_t>> groups;
    for (size_t i = 0; i < rasters.size(); ++i) {
        if (!rasters[i] || !rasters[i]->isGeoReferenced()) {
            continue;
        }
        bool placed = false;
        for (auto& group : groups) {
            // Comparing with the first member is enough and keeps the small tolerances from adding
            // up along a chain of tiles. Tiles need not touch: a gap of whole cells still counts
            // as one grid.
            if (sameMosaic(*rasters[group.front()], *rasters[i])) {
                group.push_back(i);
                placed = true;
                break;
            }
        }
        if (!placed) {
            groups.push_back({i});
        }
    }
    return groups;
}

IRasterDataPtr MultiSourceRasterData::OpenFromRasters(const std::vector<IRasterDataPtr>& rasters)
{
    if (rasters.empty() || !rasters.front()) {
        return nullptr;
    }
    // A single raster is returned before any check, so it needs neither a georeference nor source
    // files that GDAL can combine.
    if (rasters.size() == 1) {
        return rasters.front();
    }
    std::vector<std::wstring> files;
    for (const auto& r : rasters) {
        if (!r || !r->isGeoReferenced() || !sameMosaic(*rasters.front(), *r)) {
            return nullptr;
        }
        for (const auto& f : r->getSourceFiles()) {
            files.push_back(f);
        }
    }
    std::vector<std::string> names;
    for (const auto& f : files) {
        names.push_back(W2U(f));
    }
    // Pointers are taken only once names is complete, since a growing vector moves its strings and
    // would leave earlier pointers dangling.
    std::vector<const char*> pointers;
    for (const auto& n : names) {
        pointers.push_back(n.c_str());
    }
    GdalCall call;
    GDALBuildVRTOptions* options = GDALBuildVRTOptionsNew(nullptr, nullptr);
    int usageError = 0;
    // An empty name keeps the virtual raster in memory; its XML text opens it again.
    GDALDatasetH vrt =
        GDALBuildVRT("", static_cast<int>(pointers.size()), nullptr, pointers.data(), options, &usageError);
    GDALBuildVRTOptionsFree(options);
    if (!vrt) {
        KVO_LOG_ERROR(logsrc::MultiSourceRasterData,
                      L"Could not combine the rasters into one mosaic: " + GdalCall::LastMessage());
        return nullptr;
    }
    // The virtual raster names no unit of its own; its bands' values keep their files' one.
    const IRasterData& first = *rasters.front();
    // The units must be set before the XML is read below, as only that text outlives the virtual
    // raster. GDAL counts bands from 1, hence b + 1.
    for (unsigned b = 0; b < first.getBandCount(); ++b) {
        const std::wstring unit = first.getBandUnit(b);
        if (!unit.empty()) {
            GDALSetRasterUnitType(GDALGetRasterBand(vrt, static_cast<int>(b) + 1), W2U(unit).c_str());
        }
    }
    char** xml = GDALGetMetadata(vrt, "xml:VRT");
    const std::string text = xml && xml[0] ? xml[0] : "";
    // The XML strings belong to the dataset, so it is closed only after the text has been copied.
    GDALClose(vrt);
    std::wstring reason;
    IRasterDataPtr mosaic = text.empty() ? nullptr : GdalRasterData::Open(text, files, &reason);
    if (!mosaic) {
        KVO_LOG_ERROR(logsrc::MultiSourceRasterData, L"Could not open the mosaic of the rasters: " + reason);
    }
    return mosaic;
}

IRasterDataPtr MultiSourceRasterData::OpenFromFiles(const std::vector<std::wstring>& files)
{
    std::vector<IRasterDataPtr> rasters;
    for (const auto& f : files) {
        std::wstring reason;
        // One unreadable file ends the whole call; no mosaic is made of the remaining ones.
        IRasterDataPtr r = IRasterData::Open(f, &reason);
        if (!r) {
            KVO_LOG_ERROR(logsrc::MultiSourceRasterData,
                          L"Could not read the raster file " + f + L": " + reason);
            return nullptr;
        }
        rasters.push_back(r);
    }
    IRasterDataPtr raster = OpenFromRasters(rasters);
    // An empty list also gives null, but without an error line.
    if (!raster && !rasters.empty()) {
        KVO_LOG_ERROR(logsrc::MultiSourceRasterData,
                      L"The raster files do not form one mosaic (bands, cell size, coordinate "
                      L"system or grid differ).");
    }
    return raster;
}

} // namespace kvo
