#include "YMR_SmartCity/FeatureIndex.h"

#include "YMR_Core/File.h"
#include "YMR_Data/CityFeature.h"
#include "YMR_Data/Database.h"
#include "YMR_Data/TerrainSurface.h"
#include "YMR_Tin/TinSurface.h"

#include <algorithm>
#include <cmath>

namespace kvo {

namespace {

// A grid of more cells than this gets larger cells: a box far larger than the cells asked
// for would otherwise cost memory out of proportion to the items.
constexpr double MaxCells = 1 << 22;

bool boxesMeet(const ymr::BBox2d& a, const ymr::BBox2d& b)
{
    return !a.isEmpty() && !b.isEmpty() && a.min[0] <= b.max[0] && b.min[0] <= a.max[0] &&
           a.min[1] <= b.max[1] && b.min[1] <= a.max[1];
}

bool finiteBox(const ymr::BBox2d& b)
{
    return std::isfinite(b.min[0]) && std::isfinite(b.min[1]) && std::isfinite(b.max[0]) &&
           std::isfinite(b.max[1]);
}

bool readFeatures(const SmartCityGenerator::Settings& settings, int16_t classId,
                  std::vector<ymr::BBox2d>& bounds, std::vector<int64_t>& ids)
{
    CityFeature row(settings.db, classId);
    // Without an id column a pass could not ask for the rows it needs.
    if (!row.isValid() || row.tableDef()->ID() < 0 || !row.querySequential()) {
        return false;
    }
    while (row.readNext()) {
        // The generator leaves out rows without geometry or whose geometry does not reach the
        // target; they can meet no box.
        const GeometryBufferPtr g = row.getGeometry();
        if (!g || g->parts().empty()) {
            continue;
        }
        GeometryBuffer target(*g);
        if (!settings.transform.toTarget(target)) {
            continue;
        }
        bounds.push_back(target.GetBBox2d());
        ids.push_back(row.getID());
    }
    return true;
}

bool readTerrain(const SmartCityGenerator::Settings& settings, int16_t classId,
                 std::vector<ymr::BBox2d>& bounds, std::vector<FeatureIndex::Triangle>& triangles)
{
    TerrainSurface row(settings.db, classId);
    if (!row.isValid() || !row.querySequential()) {
        return false;
    }
    while (row.readNext()) {
        std::wstring uri = row.getUri();
        if (File::ExtensionName(uri) != L"qcvl") {
            continue;
        }
        if (!uri.empty() && uri[0] == L'/') {
            uri = uri.substr(1);
        }
        const std::wstring path = settings.db->ResolveInternalResourcePath(uri);
        TinSurfacePtr tin = path.empty() ? nullptr : TinSurface::Open(path, true);
        if (!tin) {
            row.endQuery();
            return false;
        }
        for (int64_t i = 0; i < tin->TriangleCount(); ++i) {
            FeatureIndex::Triangle c;
            if (tin->IsTriangleHidden(i) || !tin->GetTriangle(i, c[0], c[1], c[2])) {
                continue;
            }
            ymr::BBox2d box;
            bool ok = true;
            for (auto& p : c) {
                ok = settings.transform.toTarget(p[0], p[1], p[2]) && ok;
                box.add({{p[0], p[1]}});
            }
            if (ok) {
                bounds.push_back(box);
                triangles.push_back(c);
            }
        }
    }
    return true;
}

} // namespace

std::shared_ptr<const FeatureIndex> FeatureIndex::Build(const SmartCityGenerator::Settings& settings,
                                                        const std::vector<int16_t>& classIds, double cellSize)
{
    auto index = std::make_shared<FeatureIndex>();
    if (!settings.db) {
        return index;
    }
    for (int16_t id : classIds) {
        if (index->m_classes.count(id)) {
            continue;
        }
        const ClassType type = settings.db->GetClassType(id);
        if (static_cast<int>(type) <= 100 || type == ClassType::TerrainTexture) {
            continue;
        }
        ClassEntry entry;
        const bool read = type == ClassType::TerrainSurface
                              ? readTerrain(settings, id, entry.bounds, entry.triangles)
                              : readFeatures(settings, id, entry.bounds, entry.ids);
        if (read) {
            entry.grid.build(entry.bounds, cellSize);
            index->m_classes.emplace(id, std::move(entry));
        }
    }
    return index;
}

bool FeatureIndex::covers(int16_t classId) const
{
    return m_classes.count(classId) != 0;
}

std::vector<int64_t> FeatureIndex::features(int16_t classId, const ymr::BBox2d& box) const
{
    std::vector<int64_t> out;
    const auto it = m_classes.find(classId);
    if (it != m_classes.end()) {
        for (uint32_t i : it->second.grid.query(it->second.bounds, box)) {
            if (i < it->second.ids.size()) {
                out.push_back(it->second.ids[i]);
            }
        }
    }
    return out;
}

std::vector<FeatureIndex::Triangle> FeatureIndex::triangles(int16_t classId, const ymr::BBox2d& box) const
{
    std::vector<Triangle> out;
    const auto it = m_classes.find(classId);
    if (it != m_classes.end()) {
        for (uint32_t i : it->second.grid.query(it->second.bounds, box)) {
            if (i < it->second.triangles.size()) {
                out.push_back(it->second.triangles[i]);
            }
        }
    }
    return out;
}

void FeatureIndex::Grid::build(const std::vector<ymr::BBox2d>& bounds, double cellSize)
{
    ymr::BBox2d extent;
    for (const ymr::BBox2d& b : bounds) {
        if (finiteBox(b)) {
            extent.add(b);
        }
    }
    if (extent.isEmpty()) {
        m_n[0] = m_n[1] = 0;
    } else {
        m_origin[0] = extent.min[0];
        m_origin[1] = extent.min[1];
        const double w = extent.max[0] - extent.min[0], h = extent.max[1] - extent.min[1];
        m_cell = std::isfinite(cellSize) && cellSize > 0 ? cellSize : std::max({w, h, 1.0});
        if ((w / m_cell + 1) * (h / m_cell + 1) > MaxCells) {
            m_cell = std::max(w, h) / (std::sqrt(MaxCells) - 1);
        }
        m_n[0] = int(std::floor(w / m_cell)) + 1;
        m_n[1] = int(std::floor(h / m_cell)) + 1;
    }
    m_cells.assign(size_t(m_n[0]) * size_t(m_n[1]), {});
    for (uint32_t i = 0; i < bounds.size(); ++i) {
        const ymr::BBox2d& b = bounds[i];
        if (b.isEmpty()) {
            continue; // meets nothing
        }
        if (!finiteBox(b) || m_cells.empty()) {
            m_everywhere.push_back(i);
            continue;
        }
        for (int y = cellOf(b.min[1], 1); y <= cellOf(b.max[1], 1); ++y) {
            for (int x = cellOf(b.min[0], 0); x <= cellOf(b.max[0], 0); ++x) {
                m_cells[size_t(y) * size_t(m_n[0]) + size_t(x)].push_back(i);
            }
        }
    }
}

int FeatureIndex::Grid::cellOf(double v, int axis) const
{
    const double t = std::floor((v - m_origin[axis]) / m_cell);
    if (!(t > 0)) {
        return 0; // also NaN
    }
    return t >= m_n[axis] - 1 ? m_n[axis] - 1 : int(t);
}

std::vector<uint32_t> FeatureIndex::Grid::query(const std::vector<ymr::BBox2d>& bounds,
                                                const ymr::BBox2d& box) const
{
    std::vector<uint32_t> found = m_everywhere;
    if (!m_cells.empty() && !box.isEmpty()) {
        for (int y = cellOf(box.min[1], 1); y <= cellOf(box.max[1], 1); ++y) {
            for (int x = cellOf(box.min[0], 0); x <= cellOf(box.max[0], 0); ++x) {
                const auto& cell = m_cells[size_t(y) * size_t(m_n[0]) + size_t(x)];
                found.insert(found.end(), cell.begin(), cell.end());
            }
        }
    }
    std::sort(found.begin(), found.end());
    found.erase(std::unique(found.begin(), found.end()), found.end());
    found.erase(
        std::remove_if(found.begin(), found.end(), [&](uint32_t i) { return !boxesMeet(bounds[i], box); }),
        found.end());
    return found;
}

} // namespace kvo
