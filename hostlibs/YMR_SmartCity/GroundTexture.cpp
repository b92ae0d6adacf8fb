#include "YMR_SmartCity/GroundTexture.h"

#include "YMR_Core/File.h"
#include "YMR_Core/Log.h"
#include "YMR_Data/Database.h"
#include "YMR_Data/TerrainTexture.h"
#include "YMR_SmartCity/LogSources.h"
#include "YMR_SmartCity/TransformSettings.h"

#include <cmath>
#include <map>

namespace kvo {

namespace {

bool invert(const ymr::Mat3d& m, ymr::Mat3d& out)
{
    // Cell placements are affine: the last row is (0, 0, 1).
    const double det = m(0, 0) * m(1, 1) - m(0, 1) * m(1, 0);
    if (!std::isfinite(det) || det == 0) {
        return false;
    }
    out = ymr::Mat3d::identity();
    out(0, 0) = m(1, 1) / det;
    out(0, 1) = -m(0, 1) / det;
    out(1, 0) = -m(1, 0) / det;
    out(1, 1) = m(0, 0) / det;
    out(0, 2) = -(out(0, 0) * m(0, 2) + out(0, 1) * m(1, 2));
    out(1, 2) = -(out(1, 0) * m(0, 2) + out(1, 1) * m(1, 2));
    return true;
}

bool footprintsMeet(const ymr::BBox2d& a, const ymr::BBox2d& b)
{
    return !a.isEmpty() && !b.isEmpty() && a.min[0] <= b.max[0] && b.min[0] <= a.max[0] &&
           a.min[1] <= b.max[1] && b.min[1] <= a.max[1];
}

// Between the target and the systems of a class's rows, made once a system.
class RowSystems
{
public:
    explicit RowSystems(const TransformSettings& t) : m_t(t) {}

    // Target to the row's system (null: the same system), and back; false when the row's system
    // is unknown or does not relate to the target.
    bool get(const std::wstring& code, SRSTransformPtr& fromTarget, SRSTransformPtr& toTarget)
    {
        auto found = m_made.find(code);
        if (found == m_made.end()) {
            found = m_made.emplace(code, make(code)).first;
        }
        fromTarget = found->second.from;
        toTarget = found->second.to;
        return found->second.ok;
    }

private:
    struct Pair
    {
        bool ok = false;
        SRSTransformPtr from;
        SRSTransformPtr to;
    };

    Pair make(const std::wstring& code) const
    {
        const SRSCoordSysPtr target = m_t.targetCS ? m_t.targetCS : m_t.dbCS;
        SRSCoordSysPtr row = code.empty() ? m_t.dbCS : SRSCoordSys::Create(code);
        Pair p;
        if (!code.empty() && !row) {
            return p;
        }
        if (!row || !target || row->IsSame(*target)) {
            p.ok = true;
            return p;
        }
        p.from = SRSTransform::Create(target, row);
        p.to = SRSTransform::Create(row, target);
        p.ok = p.from && p.to;
        return p;
    }

    const TransformSettings& m_t;
    std::map<std::wstring, Pair> m_made;
};

} // namespace

bool GroundTexture::uv(double x, double y, double& u, double& v) const
{
    if (m_fromTarget && !m_fromTarget->Transform(x, y)) {
        return false;
    }
    const ymr::Mat3d& m = m_worldToCell;
    u = (m(0, 0) * x + m(0, 1) * y + m(0, 2)) / m_cellsX;
    v = (m(1, 0) * x + m(1, 1) * y + m(1, 2)) / m_cellsY;
    return std::isfinite(u) && std::isfinite(v);
}

bool GroundTexture::Collect(Database& db, int16_t classId, const TransformSettings& transform,
                            const ymr::BBox2d& box, std::vector<GroundTexture>& out)
{
    TerrainTexture row(&db, classId);
    if (!row.isValid() || !row.querySequential()) {
        KVO_LOG_ERROR(logsrc::SmartCityGenerator,
                      L"Cannot read terrain texture class " + std::to_wstring(classId));
        return false;
    }
    RowSystems systems(transform);
    while (row.readNext()) {
        const std::wstring id = std::to_wstring(row.getID());
        GroundTexture t;
        t.m_cellsX = double(row.getInt(TerrainBase::_CellsX()));
        t.m_cellsY = double(row.getInt(TerrainBase::_CellsY()));
        const ymr::Mat3d cellToWorld = row.getCellOrientation();
        SRSTransformPtr toTarget;
        if (!systems.get(row.getCSCode(), t.m_fromTarget, toTarget)) {
            KVO_LOG_ERROR(logsrc::SmartCityGenerator, L"Terrain texture " + id +
                                                          L" has a coordinate system that cannot be used: " +
                                                          row.getCSCode());
            continue;
        }
        if (t.m_cellsX < 1 || t.m_cellsY < 1 || !invert(cellToWorld, t.m_worldToCell)) {
            KVO_LOG_ERROR(logsrc::SmartCityGenerator, L"Terrain texture " + id + L" has no cells to drape");
            continue;
        }
        // The image's corners, and its edges' middles, which a transform may bow outwards.
        bool placed = true;
        for (int k = 0; k < 9 && placed; ++k) {
            const double c = t.m_cellsX * 0.5 * (k % 3), r = t.m_cellsY * 0.5 * (k / 3);
            double x = cellToWorld(0, 0) * c + cellToWorld(0, 1) * r + cellToWorld(0, 2);
            double y = cellToWorld(1, 0) * c + cellToWorld(1, 1) * r + cellToWorld(1, 2);
            placed = !toTarget || toTarget->Transform(x, y);
            t.m_footprint.add(ymr::Vec<2, double>{{x, y}});
        }
        if (!placed || !footprintsMeet(t.m_footprint, box)) {
            continue;
        }
        std::wstring uri = row.getUri();
        if (!uri.empty() && uri[0] == L'/') {
            uri = uri.substr(1);
        }
        t.m_file = uri.empty() ? std::wstring() : db.ResolveInternalResourcePath(uri);
        if (t.m_file.empty() || !File::IsFile(t.m_file)) {
            KVO_LOG_ERROR(logsrc::SmartCityGenerator,
                          L"Terrain texture " + id + L" has no image file: " + uri);
            continue;
        }
        out.push_back(std::move(t));
    }
    return true;
}

} // namespace kvo
