// Quantity take-off: the proposed against the existing ground inside a region.
#include "core_api/Data/CoreCityModel.h"

#include "YMR_Core/Log.h"
#include "YMR_Core/SRSTransform.h"
#include "YMR_Core/Units.h"
#include "YMR_Data/Database.h"
#include "YMR_Data/Layer.h"
#include "YMR_SmartCity/CityGenerator.h"
#include "YMR_SmartCity/QmxExportConfig.h"
#include "YMR_SmartCity/QmxModelProcessor.h"
#include "YMR_SmartCity/SmartCityGenerator.h"
#include "YMR_SmartCity/StyleCache.h"
#include "core_api/LogSources.h"

#include <boost/thread/lock_guard.hpp>

#include <algorithm>
#include <cmath>
#include <sstream>

namespace kvo::api {

namespace {

// The class ids of the first ground layer, in its order.
std::vector<int16_t> groundClassIds(kvo::Database* db)
{
    std::vector<int16_t> ids;
    kvo::Layer layer(db);
    const fdo::Expression filter = kvo::Layer::CreateFilterByNamePrefix(kvo::Layer::GroundLayerPrefix());
    // Just the first layer with the ground prefix counts; with no such layer the list stays empty.
    if (layer.querySequential(&filter) && layer.readNext()) {
        const std::wstring names = layer.getClassNames();
        size_t at = 0;
        // The names are separated by semicolons and empty ones are skipped. "Road;;Soil" gives 0
        // to 4, then an empty piece at 5, then 6 to 10; the next start, 11, lies past the length
        // of 10 and ends the loop.
        while (at <= names.size()) {
            const size_t end = std::min(names.find(L';', at), names.size());
            if (end > at) {
                const int16_t id = db->GetClassID(names.substr(at, end - at));
                // A name the database does not know gives a negative id and is left out.
                if (id >= 0) {
                    ids.push_back(id);
                }
            }
            at = end + 1;
        }
        layer.endQuery();
    }
    return ids;
}

bool hasArea(const kvo::GeometryBuffer& g)
{
    return g.isPolygonal() && !g.parts().empty() && g.parts().front().size() >= 3;
}

// Plan area of a polygon: outer rings add, holes (later rings of a group) take away.
double planArea(const kvo::GeometryBuffer& g)
{
    double total = 0;
    int lastGroup = -1;
    for (size_t i = 0; i < g.parts().size(); ++i) {
        const auto& ring = g.parts()[i];
        double twice = 0;
        for (size_t k = 0; k + 1 < ring.size(); ++k) {
            // Shoelace sum, twice the signed area of the ring. The sign depends on the winding and
            // is dropped by fabs below, so rings may run either way.
            twice += ring[k].x * ring[k + 1].y - ring[k + 1].x * ring[k].y;
        }
        if (ring.size() > 2) {
            // The edge from the last point back to the first; when the ring already repeats its
            // first point at the end, this term is zero.
            twice += ring.back().x * ring.front().y - ring.front().x * ring.back().y;
        }
        // Rings without a group entry count as group 0, so with no groups at all the first ring is
        // the outline and the others are holes. A 10 by 10 outline with a 4 by 4 hole gives 100 -
        // 16 = 84.
        const int group = i < g.partGroups().size() ? g.partGroups()[i] : 0;
        const bool outer = i == 0 || group != lastGroup;
        lastGroup = group;
        total += (outer ? 1 : -1) * std::fabs(twice) / 2;
    }
    return total;
}

// Metres per unit of a system's heights: its vertical unit, else its plane's.
double metresPerHeightUnit(const kvo::SRSCoordSys& cs)
{
    const kvo::Unit unit = cs.GetHeightUOM();
    return kvo::IsUnitOfLength(unit) ? kvo::UnitConverter::UnitToMeters(unit, 1.0) : cs.GetUnitScale();
}

} // namespace

// Generates the existing and the proposed ground over the region's box in a projected plane, cuts
// the proposed one to the region, sums its surface area and compares the two for volumes. Each
// result pointer may be null. Results are in square and cubic metres; area is written before the
// volumes are computed, so it can be set although the call later returns false.
bool CoreCityModel::computeQTO(const kvo::GeometryBuffer* region, double* net, double* cut, double* fill,
                               double* area) const
{
    kvo::Database* db = Db();
    if (!region || !hasArea(*region) || !db) {
        KVO_LOG_ERROR(logsrc::CoreCityModel,
                      L"Quantity take-off: no region polygon given (or the model is not open).");
        return false;
    }
    // Drops the notes and the uncovered share of the previous run, so that a failure further down
    // does not leave them standing as results of this one.
    setRunNotes({});
    {
        boost::lock_guard<kvo::RecursiveMutex> lock(m_lock);
        m_takeOffUncovered = 0;
    }
    ymr::BBox2d box = region->GetBBox2d();
    const kvo::SRSCoordSysPtr dbCS = db->GetCoordinateSystem();
    // The model's own plane when it has one: a UTM grid would scale the volumes by its own
    // scale factor where the model's projection has another.
    const kvo::SRSCoordSysPtr projection = !dbCS ? nullptr
                                           : !dbCS->IsGeographic() && !dbCS->IsArbitrary()
                                               ? dbCS
                                               : dbCS->GetBestFittingUTM84Projection(box);
    // A model without a coordinate system ends here too, which is why dbCS is used below without a
    // test.
    if (!projection) {
        KVO_LOG_ERROR(logsrc::CoreCityModel, L"Failed to create projected coordinate system.");
        return false;
    }
    // The region belongs to the caller and is const; the copy is what gets reprojected and used
    // from here on.
    auto copy = std::make_shared<kvo::GeometryBuffer>(*region);
    // Null has two meanings: no transform is needed, or none could be made. The else branch below
    // repeats the IsSame test to tell them apart.
    const kvo::SRSTransformPtr transform =
        dbCS->IsSame(*projection) ? nullptr : kvo::SRSTransform::Create(dbCS, projection);
    if (transform) {
        kvo::GeometryBuffer moved;
        moved.setType(copy->type(), copy->is3d());
        for (size_t i = 0; i < copy->parts().size(); ++i) {
            auto part = copy->parts()[i];
            for (auto& p : part) {
                transform->Transform(p.x, p.y, p.z);
            }
            moved.addPart(std::move(part), i < copy->partGroups().size() ? copy->partGroups()[i] : 0);
        }
        *copy = std::move(moved);
        // Generate takes its box in the projected plane, so the box in database coordinates must
        // be replaced once the points have moved.
        box = copy->GetBBox2d();
    } else if (!dbCS->IsSame(*projection)) {
        KVO_LOG_ERROR(logsrc::CoreCityModel, L"QMX export: Could not create CS transformation.");
        return false;
    }

    const std::vector<int16_t> ground = groundClassIds(db);
    kvo::SmartCityGenerator::Settings settings(db->FilesPath(), getResourceDataFolder());
    settings.db = db;
    settings.transform.initForFlatWorld(dbCS, projection);
    settings.lod = kvo::CityGenerator::GetGeneratorLOD();
    settings.tempFolder = getTempDataFolder();
    kvo::StyleCache styles(settings.folders.styleRootFolders());

    kvo::QmxExportConfig config;
    config.coordSys = projection;
    config.db = db;
    config.styles = &styles;

    kvo::QmxModelProcessor existing(config, L"YMR_Existing_Ground");
    // This switch is the one setting that differs between the two runs. Both share the settings
    // object, so it has to be set back before the proposed ground is generated.
    settings.sketch2D = true;
    const bool existingOk = kvo::SmartCityGenerator::Generate(existing, settings, box, L"", ground);
    settings.sketch2D = false;
    kvo::QmxModelProcessor proposed(config, L"YMR_Proposed_Ground");
    if (!existingOk || !kvo::SmartCityGenerator::Generate(proposed, settings, box, L"", ground)) {
        KVO_LOG_ERROR(logsrc::CoreCityModel,
                      L"Quantity take-off: the ground surfaces could not be generated.");
        return false;
    }
    const kvo::TinSurfacePtr& top = proposed.GetSurface();
    if (!top) {
        KVO_LOG_ERROR(logsrc::CoreCityModel, L"Quantity take-off: the region has no ground surface.");
        return false;
    }
    // With the outline worked in as a breakline, triangles end at the region's edge, and the
    // centre test below can take or drop a triangle as a whole.
    top->AddBreakline(*copy);

    // Results in metres: the plane's unit and the heights' unit may differ (feet and metres).
    const double xy = projection->GetUnitScale() > 0 ? projection->GetUnitScale() : 1.0;
    // Heights without a usable scale are taken to be in the plane's unit.
    const double zs = metresPerHeightUnit(*projection) > 0 ? metresPerHeightUnit(*projection) : xy;
    double sum = 0;
    for (int64_t i = 0; i < top->TriangleCount(); ++i) {
        kvo::TinSurface::Point3 a, b, c;
        if (!top->GetTriangle(i, a, b, c)) {
            continue;
        }
        const double cx = (a[0] + b[0] + c[0]) * (1.0 / 3);
        const double cy = (a[1] + b[1] + c[1]) * (1.0 / 3);
        if (!copy->PointInPolygon(cx, cy)) {
            // Hidden triangles are left out of the sum, and hiding them comes before Volume runs
            // on this same surface.
            top->HideTriangle(i);
            continue;
        }
        // The edges are scaled to metres before the cross product because plane and height may use
        // different units. Half the length of the product is the sloped area: edges (3, 0, 0) and
        // (0, 4, 0) give 6, while (0, 4, 3) as the second edge gives 7.5.
        const double u[3] = {(b[0] - a[0]) * xy, (b[1] - a[1]) * xy, (b[2] - a[2]) * zs};
        const double v[3] = {(c[0] - a[0]) * xy, (c[1] - a[1]) * xy, (c[2] - a[2]) * zs};
        const double n[3] = {u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2], u[0] * v[1] - u[1] * v[0]};
        sum += 0.5 * std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
    }
    if (area) {
        *area = sum;
    }
    // A caller that asks for the area alone is done and needs no existing surface.
    if (!net && !cut && !fill) {
        return true;
    }
    const kvo::TinSurfacePtr& base = existing.GetSurface();
    double c = 0, f = 0, n = 0, common = 0;
    if (!base || !top->Volume(*base, c, f, n, &common)) {
        KVO_LOG_ERROR(logsrc::CoreCityModel,
                      L"Quantity take-off: the proposed and existing ground do not meet in the region.");
        return false;
    }
    // The volumes hold where both surfaces are; a region reaching past the terrain is said so.
    const double regionArea = planArea(*copy);
    // Both areas are in plane units, so the ratio needs no scaling: 950 common of 1000 gives 0.05.
    // The max absorbs a common area that rounding puts slightly above the region's.
    const double uncovered = regionArea > 0 ? std::max(0.0, 1.0 - common / regionArea) : 0.0;
    // Up to a tenth of a percent is passed over as noise: no warning, and the stored share stays
    // 0.
    if (uncovered > 1e-3) {
        std::wostringstream text;
        text.precision(3);
        text << uncovered * 100 << L" % of the region (" << (regionArea - common) * xy * xy
             << L" m\u00b2) has no existing and proposed ground; the quantities cover the rest.";
        KVO_LOG_WARN(logsrc::CoreCityModel, L"Quantity take-off: " + text.str());
        setRunNotes({text.str()});
        boost::lock_guard<kvo::RecursiveMutex> lock(m_lock);
        m_takeOffUncovered = uncovered;
    }
    // Volume works in plane units squared times height units. A plane in feet with heights in
    // metres gives 0.3048 * 0.3048 * 1, about 0.093 cubic metres per unit.
    const double cubic = xy * xy * zs;
    if (net) {
        *net = n * cubic;
    }
    if (cut) {
        *cut = c * cubic;
    }
    if (fill) {
        *fill = f * cubic;
    }
    return true;
}

// The share is a fraction, 0.05 for five percent, and belongs to the latest run that got past the
// region check.
double CoreCityModel::lastTakeOffUncovered() const
{
    boost::lock_guard<kvo::RecursiveMutex> lock(m_lock);
    return m_takeOffUncovered;
}

} // namespace kvo::api
