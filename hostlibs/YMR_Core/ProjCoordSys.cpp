#include "YMR_Core/ProjCoordSys.h"

#include "YMR_Core/CoordSysCodes.h"
#include "YMR_Core/StringUtils.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>

namespace kvo {

namespace {

ymr::BBox2d wholePlane()
{
    ymr::BBox2d box;
    const double inf = std::numeric_limits<double>::infinity();
    box.min[0] = box.min[1] = -inf;
    box.max[0] = box.max[1] = inf;
    return box;
}

Unit angleUnit(double radiansPerUnit)
{
    const double pi = 3.14159265358979323846;
    if (std::fabs(radiansPerUnit - pi / 180.0) < 1e-12) {
        return Unit::Degree;
    }
    if (std::fabs(radiansPerUnit - 1.0) < 1e-12) {
        return Unit::Radian;
    }
    if (std::fabs(radiansPerUnit - pi / 200.0) < 1e-12) {
        return Unit::Gradian;
    }
    return Unit::Unknown;
}

std::wstring exportWkt(PJ_CONTEXT* ctx, PJ* crs, PJ_WKT_TYPE type)
{
    const char* const options[] = {"MULTILINE=NO", nullptr};
    const char* wkt = proj_as_wkt(ctx, crs, type, options);
    return wkt ? U2W(wkt) : std::wstring();
}

} // namespace

std::shared_ptr<ProjCoordSys> ProjCoordSys::Make(const std::string& definition, std::wstring* why)
{
    const auto refuse = [why](const std::wstring& reason) {
        if (why) {
            *why = reason;
        }
        return std::shared_ptr<ProjCoordSys>();
    };
    proj::ContextPtr ctx = proj::newContext();
    if (!ctx) {
        return refuse(L"PROJ could not be started");
    }
    const bool isWkt = definition.find('[') != std::string::npos;
    const bool compound = !isWkt && definition.find('+') != std::string::npos;
    std::string parts[2];
    if (compound) {
        if (!coordsys::splitCompoundCode(definition, parts[0], parts[1])) {
            return refuse(L"it is no code or WKT text of a coordinate system");
        }
        // PROJ's own refusals of a compound code name standards, not the part that is wrong.
        for (int i = 0; i < 2; ++i) {
            proj::ObjectPtr part = proj::createCrs(ctx.get(), parts[i]);
            if (!part) {
                return refuse(U2W(parts[i]) + L" is no coordinate system PROJ knows");
            }
            const PJ_TYPE type = proj_get_type(part.get());
            const char* name = proj_get_name(part.get());
            const std::wstring named = U2W(parts[i]) + (name ? L" (" + U2W(name) + L")" : std::wstring());
            if (i == 0 && type != PJ_TYPE_PROJECTED_CRS && type != PJ_TYPE_GEOGRAPHIC_2D_CRS) {
                return refuse(L"the part before \"+\" must be a horizontal system (projected or geographic "
                              L"2D); " +
                              named + L" is not");
            }
            if (i == 1 && type != PJ_TYPE_VERTICAL_CRS) {
                return refuse(L"the part after \"+\" must be a vertical system; " + named + L" is not");
            }
        }
    }
    proj::ObjectPtr crs = proj::createCrs(ctx.get(), definition);
    if (!crs) {
        return refuse(isWkt      ? L"PROJ reads no coordinate system from the WKT"
                      : compound ? L"PROJ cannot join " + U2W(parts[0]) + L" and " + U2W(parts[1]) +
                                       L" into one system"
                                 : std::wstring(L"PROJ knows no coordinate system of this code"));
    }
    return std::shared_ptr<ProjCoordSys>(
        new ProjCoordSys(std::move(ctx), std::move(crs), isWkt ? std::string() : definition));
}

ProjCoordSys::ProjCoordSys(proj::ContextPtr ctx, proj::ObjectPtr crs, const std::string& authorityCode)
    : m_ctx(std::move(ctx)), m_crs(std::move(crs))
{
    describe(authorityCode);
}

void ProjCoordSys::describe(const std::string& authorityCode)
{
    PJ_CONTEXT* ctx = m_ctx.get();
    const PJ_TYPE type = proj_get_type(m_crs.get());
    m_geographic = type == PJ_TYPE_GEOGRAPHIC_2D_CRS || type == PJ_TYPE_GEOGRAPHIC_3D_CRS;
    m_arbitrary = type == PJ_TYPE_ENGINEERING_CRS;

    // The horizontal part decides the unit: the first part of a compound system, the source of
    // a bound one.
    proj::ObjectPtr horizontal;
    if (type == PJ_TYPE_COMPOUND_CRS) {
        horizontal.reset(proj_crs_get_sub_crs(ctx, m_crs.get(), 0));
    } else if (type == PJ_TYPE_BOUND_CRS) {
        horizontal.reset(proj_get_source_crs(ctx, m_crs.get()));
    }
    if (horizontal) {
        const PJ_TYPE htype = proj_get_type(horizontal.get());
        m_geographic = htype == PJ_TYPE_GEOGRAPHIC_2D_CRS || htype == PJ_TYPE_GEOGRAPHIC_3D_CRS;
    }
    proj::ObjectPtr cs(proj_crs_get_coordinate_system(ctx, horizontal ? horizontal.get() : m_crs.get()));
    double factor = 0;
    if (cs &&
        proj_cs_get_axis_info(ctx, cs.get(), 0, nullptr, nullptr, nullptr, &factor, nullptr, nullptr,
                              nullptr) &&
        factor > 0) {
        m_unitScale = factor;
        m_unit = m_geographic ? angleUnit(factor) : LengthUnitFromMetres(factor);
    }

    // Heights have a unit of their own where the system has a vertical axis: the vertical part
    // of a compound system (a bound one's source), the third axis of a 3D system.
    m_heightUnit = m_geographic ? Unit::Meter : m_unit;
    proj::ObjectPtr source(type == PJ_TYPE_BOUND_CRS ? proj_get_source_crs(ctx, m_crs.get()) : nullptr);
    PJ* whole = source ? source.get() : m_crs.get();
    proj::ObjectPtr vertical(
        proj_get_type(whole) == PJ_TYPE_COMPOUND_CRS ? proj_crs_get_sub_crs(ctx, whole, 1) : nullptr);
    proj::ObjectPtr heightCs(proj_crs_get_coordinate_system(ctx, vertical ? vertical.get() : whole));
    const int heightAxis = vertical ? 0 : 2;
    double heightFactor = 0;
    if (heightCs && proj_cs_get_axis_count(ctx, heightCs.get()) > heightAxis &&
        proj_cs_get_axis_info(ctx, heightCs.get(), heightAxis, nullptr, nullptr, nullptr, &heightFactor,
                              nullptr, nullptr, nullptr) &&
        heightFactor > 0 && LengthUnitFromMetres(heightFactor) != Unit::Unknown) {
        m_heightUnit = LengthUnitFromMetres(heightFactor);
        m_heightAxis = true;
    }

    m_wkt = exportWkt(ctx, m_crs.get(), PJ_WKT1_GDAL);
    m_definition = exportWkt(ctx, m_crs.get(), PJ_WKT2_2019);
    if (m_wkt.empty()) {
        m_wkt = m_definition;
    }
    // A system known by an authority code is handed to PROJ by that code, so that transforms
    // find the operations registered for it (datum shifts, grids), as PROJ's own tools do.
    const std::string id = m_arbitrary ? std::string() : (authorityCode.empty() ? identify() : authorityCode);
    if (!id.empty()) {
        m_definition = U2W(id);
    }
    m_code = m_arbitrary ? coordsys::codeOfArbitraryUnit(m_unitScale) : makerCode(id);
}

std::string ProjCoordSys::identify() const
{
    // PROJ rates each system of its database that the definition may be: 100 for the same
    // system (also when the WKT carries its identifier), 90 for the same one under an alias, 70
    // for one equivalent in every parameter but under another name ("unnamed", as some formats
    // write), less for partial matches. Only a single best match of 70 or more is taken.
    int* confidence = nullptr;
    PJ_OBJ_LIST* candidates = proj_identify(m_ctx.get(), m_crs.get(), nullptr, nullptr, &confidence);
    std::string best;
    int bestConfidence = 0;
    bool ambiguous = false;
    const int count = candidates ? proj_list_get_count(candidates) : 0;
    for (int i = 0; i < count; ++i) {
        if (confidence[i] < 70 || confidence[i] < bestConfidence) {
            continue;
        }
        proj::ObjectPtr candidate(proj_list_get(m_ctx.get(), candidates, i));
        const char* auth = candidate ? proj_get_id_auth_name(candidate.get(), 0) : nullptr;
        const char* code = candidate ? proj_get_id_code(candidate.get(), 0) : nullptr;
        if (!auth || !code) {
            continue;
        }
        const std::string id = std::string(auth) + ":" + code;
        if (confidence[i] > bestConfidence) {
            best = id;
            bestConfidence = confidence[i];
            ambiguous = false;
        } else if (id != best) {
            // Two equally good systems: EPSG's wins over another authority's copy of it.
            const bool bestIsEpsg = best.compare(0, 5, "EPSG:") == 0;
            const bool idIsEpsg = id.compare(0, 5, "EPSG:") == 0;
            if (idIsEpsg && !bestIsEpsg) {
                best = id;
            } else if (idIsEpsg == bestIsEpsg) {
                ambiguous = true;
            }
        }
    }
    if (candidates) {
        proj_list_destroy(candidates);
    }
    proj_int_list_destroy(confidence);
    return ambiguous ? std::string() : best;
}

std::wstring ProjCoordSys::makerCode(const std::string& id)
{
    // A compound code keeps its vertical part: not the maker's code of its horizontal one.
    if (id.compare(0, 5, "EPSG:") == 0 && id.find('+') == std::string::npos) {
        const std::wstring code = coordsys::codeOfEpsg(std::atoi(id.c_str() + 5));
        if (!code.empty()) {
            return code;
        }
    }
    return U2W(id);
}

bool ProjCoordSys::IsSame(const SRSCoordSys& other) const
{
    if (&other == this) {
        return true;
    }
    const auto* o = dynamic_cast<const ProjCoordSys*>(&other);
    if (!o) {
        return m_wkt == other.GetWkt();
    }
    if (m_arbitrary || o->m_arbitrary) {
        // A plane without geo-reference is only known by its unit.
        return m_arbitrary && o->m_arbitrary &&
               std::fabs(m_unitScale - o->m_unitScale) <= 1e-12 * m_unitScale;
    }
    std::scoped_lock lock(m_mutex, o->m_mutex);
    return proj_is_equivalent_to_with_ctx(m_ctx.get(), m_crs.get(), o->m_crs.get(),
                                          PJ_COMP_EQUIVALENT_EXCEPT_AXIS_ORDER_GEOGCRS) != 0;
}

ymr::BBox2d ProjCoordSys::GetBoundary() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_boundary) {
        return *m_boundary;
    }
    ymr::BBox2d box = wholePlane();
    double west = 0, south = 0, east = 0, north = 0;
    if (!m_arbitrary &&
        proj_get_area_of_use(m_ctx.get(), m_crs.get(), &west, &south, &east, &north, nullptr) &&
        west > -1000) {
        if (m_geographic) {
            if (west > east) {
                west = -180;
                east = 180;
            }
            box.min[0] = west;
            box.min[1] = south;
            box.max[0] = east;
            box.max[1] = north;
        } else if (proj::ObjectPtr t = proj::createTransform(m_ctx.get(), "EPSG:4326", W2U(m_definition))) {
            if (proj::transformBounds(m_ctx.get(), t.get(), west, south, east, north)) {
                box.min[0] = west;
                box.min[1] = south;
                box.max[0] = east;
                box.max[1] = north;
            }
        }
    }
    m_boundary = box;
    return box;
}

std::shared_ptr<SRSCoordSys> ProjCoordSys::GetBestFittingUTM84Projection(const ymr::BBox2d& box) const
{
    if (m_arbitrary || box.isEmpty()) {
        return {};
    }
    ymr::BBox2d lonLat = box;
    if (!m_geographic) {
        std::lock_guard<std::mutex> lock(m_mutex);
        proj::ObjectPtr t = proj::createTransform(m_ctx.get(), W2U(m_definition), "EPSG:4326");
        if (!t || !proj::transformBounds(m_ctx.get(), t.get(), lonLat.min[0], lonLat.min[1], lonLat.max[0],
                                         lonLat.max[1])) {
            return {};
        }
    }
    const std::wstring code = BestFittingUtm84Code(lonLat);
    return code.empty() ? nullptr : SRSCoordSys::Create(code);
}

} // namespace kvo
