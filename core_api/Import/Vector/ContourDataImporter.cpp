/*
 * Wraps the base class's row loop in two stages. Before the loop, impl picks the coordinate system
 * through targetCS and puts an empty TIN into the member tin; processRow then adds to that TIN row
 * by row, so it has to exist before the loop starts. After the loop, the TIN's box gives the
 * height range and plan outline, the file is saved, and only then is the surface row committed, so
 * no row refers to a file that failed to save.
 */
#include "core_api/Import/Vector/ContourDataImporter.h"

#include "core_api/Import/HeightUnits.h"
#include "core_api/Import/Vector/FdoDataImportConfig.h"
#include "core_api/LogSources.h"

#include "YMR_Core/Log.h"
#include "YMR_Core/SRSTransform.h"
#include "YMR_Data/Database.h"
#include "YMR_Data/TerrainSurface.h"

#include <cmath>

namespace kvo::api {

namespace {
const wchar_t* const kTinFile = L"tin.qcvl";
} // namespace

ContourDataImporter::ContourDataImporter(const FdoDataImportConfig* config_) : BaseFdoDataImporter(config_) {}

ContourDataImporter::~ContourDataImporter() = default;

// A projected source keeps its own system; the other two cases need a place on earth to choose a
// UTM zone from. Null means that no such place is known, and impl stops on it before it creates a
// file.
std::shared_ptr<kvo::SRSCoordSys> ContourDataImporter::targetCS() const
{
    const auto& src = config->srcCS();
    if (!src) {
        return nullptr;
    }
    // A local system says nothing about where it lies, so the zone comes from the single
    // configured position, read in posCS. A NaN in either coordinate counts as no position.
    if (src->IsArbitrary()) {
        const auto& pos = config->posCS();
        if (!pos || std::isnan(config->position[0]) || std::isnan(config->position[1])) {
            return nullptr;
        }
        ymr::BBox2d at;
        at.add(ymr::Vec<2, double>{{config->position[0], config->position[1]}});
        return pos->GetBestFittingUTM84Projection(at);
    }
    if (src->IsGeographic()) {
        // The plan corners of the whole extent go into the zone choice, not just one point; an
        // empty extent has no corners to offer.
        const ymr::BBox3d extent = config->srcExtent();
        if (extent.isEmpty()) {
            return nullptr;
        }
        ymr::BBox2d plan;
        plan.add(ymr::Vec<2, double>{{extent.min[0], extent.min[1]}});
        plan.add(ymr::Vec<2, double>{{extent.max[0], extent.max[1]}});
        return src->GetBestFittingUTM84Projection(plan);
    }
    return src;
}

// Only the geometry counts, as its points carry the contour heights; the row's attributes are not
// read. Returning true keeps the loop going to the last row.
bool ContourDataImporter::processRow(const fdo::Row*, const kvo::GeometryBuffer* geometry)
{
    tin->Add3dPolyline(*geometry);
    return true;
}

bool ContourDataImporter::impl()
{
    const std::shared_ptr<kvo::SRSCoordSys> cs = targetCS();
    if (!cs) {
        KVO_LOG_ERROR(logsrc::ContourDataImporter,
                      L"No suitable UTM zone found for the contour lines dataset. Check if a valid "
                      L"source coordinate system is set.");
        return false;
    }
    std::wstring relPath, absPath;
    internalResourceName(kTinFile, relPath, absPath);
    if (absPath.empty()) {
        return false;
    }
    tin = kvo::TinSurface::CreateEmpty(absPath, true);
    if (!tin) {
        return false;
    }
    if (!BaseFdoDataImporter::impl()) {
        return false;
    }
    ymr::BBox3d box = tin->GetBBox();
    // Minimum above maximum marks a box that received no point. The comparison is strict, so
    // contours that all lie at height 100 (minimum and maximum equal) still pass.
    if (box.min[0] > box.max[0] || box.min[1] > box.max[1] || box.min[2] > box.max[2]) {
        KVO_LOG_ERROR(logsrc::ContourDataImporter, L"No contour line with points; no terrain surface made.");
        return false;
    }
    // The TIN's heights are in its own system's height unit: the source's (a vertical part's
    // own), or metres where the plane went into a UTM zone.
    const double f = MetresPerHeightUnit(*cs);
    // The stored heights are metres: with a system in international feet, f is 0.3048 and a range
    // of 100 to 200 becomes 30.48 to 60.96.
    const double minZ = box.min[2] * f, maxZ = box.max[2] * f;

    ymr::BBox2d plan;
    plan.add(ymr::Vec<2, double>{{box.min[0], box.min[1]}});
    plan.add(ymr::Vec<2, double>{{box.max[0], box.max[1]}});
    if (const auto toModel = kvo::SRSTransform::Create(cs, config->database->GetCoordinateSystem())) {
        toModel->Transform(plan);
    }
    // Only a zone fitted to a geographic extent is checked, since a wide dataset can reach past
    // it. The box is built afresh from the TIN because plan may already be in model coordinates.
    // Leaving the zone only warns; the surface is still made.
    if (config->srcCS()->IsGeographic()) {
        ymr::BBox2d inZone;
        inZone.add(ymr::Vec<2, double>{{box.min[0], box.min[1]}});
        inZone.add(ymr::Vec<2, double>{{box.max[0], box.max[1]}});
        const ymr::BBox2d bound = cs->GetBoundary();
        const bool inside = bound.min[0] <= inZone.min[0] && inZone.max[0] <= bound.max[0] &&
                            bound.min[1] <= inZone.min[1] && inZone.max[1] <= bound.max[1];
        if (!inside) {
            KVO_LOG_WARN(logsrc::ContourDataImporter, L"Contour lines dataset exceeds UTM zone boundary.");
        }
    }

    const int64_t triangles = tin->TriangleCount();
    if (!tin->Save()) {
        KVO_LOG_ERROR(logsrc::ContourDataImporter, L"The TIN file could not be written.");
        return false;
    }
    kvo::TerrainSurface surface(config->database);
    // The external ID is the constant file name, the same in each run, while the URI holds the
    // relative path rather than the absolute one used for writing.
    surface.setExternalID(kTinFile);
    surface.setUri(relPath.c_str());
    surface.setSurfaceType(1);
    surface.setCSCode(cs->GetCode().c_str());
    surface.setNumberOfTriangles(triangles);
    surface.setGeometry(kvo::GeometryBuffer::FromBBox(plan));
    surface.setMinZ(minZ);
    surface.setMaxZ(maxZ);
    commit(surface);
    tin.reset();
    return true;
}

} // namespace kvo::api
