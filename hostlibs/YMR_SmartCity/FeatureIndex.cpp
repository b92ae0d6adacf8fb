#include "YMR_SmartCity/FeatureIndex.h"

#include "FdoBridge/Cursor.h"
#include "FdoBridge/ExprBuilder.h"
#include "FdoBridge/Row.h"
#include "FdoBridge/Table.h"
#include "YMR_Data/CityObject.h"
#include "YMR_Data/ClassTable.h"
#include "YMR_Data/Database.h"
#include "YMR_Data/TerrainSurface.h"
#include "YMR_SmartCity/TerrainTriangles.h"
#include "YMR_Tin/TinSurface.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace kvo {

namespace {

// A grid of more cells than this, or than a few per item, gets larger cells: a box far larger
// than the cells asked for would otherwise cost memory out of proportion to the items, once for
// each part of a class when its parts' ids are spread over the whole box.
constexpr double MaxCells = 1 << 22;
constexpr double CellsPerItem = 4;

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

// The filter of a part's rows, ids in [first, last]; null for the whole class (first > last).
const fdo::Expression* partRange(const fdo::TableDef& def, const FeatureIndex::Part& part,
                                 fdo::Expression& range)
{
    if (part.first > part.last) {
        return nullptr;
    }
    fdo::ExprBuilder(range, &def)
        .Identifier(def[def.ID()].Name())
        .Constant(fdo::Value(part.first))
        .CmpOp(fdo::ExprBuilder::GreaterOrEqual)
        .Identifier(def[def.ID()].Name())
        .Constant(fdo::Value(part.last))
        .CmpOp(fdo::ExprBuilder::LessOrEqual)
        .BooleanOp(fdo::ExprBuilder::And);
    return &range;
}

// The rows of a part in id order.
bool queryPart(DatabaseObject& row, const FeatureIndex::Part& part)
{
    fdo::Expression range;
    return row.querySequential(partRange(*row.tableDef(), part, range));
}

// The id and the box in the target system of every row of the part that has a geometry. Only
// the geometry column is read, and each row's values are used where the query leaves them: the
// index is the longest step before the first tile, and copying every column of every row was
// most of it.
bool readFeatures(const SmartCityGenerator::Settings& settings, const FeatureIndex::Part& part,
                  std::vector<ymr::BBox2d>& bounds, std::vector<int64_t>& ids)
{
    const ClassTable table = settings.db->OpenClassTable(part.classId);
    // Without an id column a pass could not ask for the rows it needs.
    if (!table || table->Def().ID() < 0) {
        return false;
    }
    const fdo::TableDef& def = table->Def();
    // The column the generator reads the features' geometry from.
    const int geometry = def.IndexOf(CityObject::_Geometry());
    if (geometry < 0) {
        return true; // no row has a geometry: none can meet a box
    }
    fdo::Expression range;
    table->SelectColumns(&geometry, 1);
    const std::unique_ptr<fdo::Cursor> cursor = table->OpenCursor(partRange(def, part, range));
    if (!cursor) {
        return false;
    }
    // Room for a row per id of the part at once (up to a bound, as ids may have gaps): lists
    // grown by doubling touch fresh memory again at each step.
    if (part.first <= part.last) {
        const uint64_t span = uint64_t(part.last) - uint64_t(part.first) + 1;
        const size_t room = size_t(std::min<uint64_t>(span, uint64_t(1) << 14));
        bounds.reserve(bounds.size() + room);
        ids.reserve(ids.size() + room);
    }
    while (const fdo::Row* row = cursor->Next()) {
        // The generator leaves out rows without geometry or whose geometry does not reach the
        // target; they can meet no box. The parsed geometry is this loop's own to transform.
        const fdo::Value& wkb = row->Get(geometry);
        const GeometryBufferPtr g =
            wkb.kind() == fdo::Value::Kind::Blob ? GeometryBuffer::FromWkb(wkb.Blob()) : GeometryBufferPtr();
        if (!g || g->parts().empty() || !settings.transform.toTarget(*g)) {
            continue;
        }
        bounds.push_back(g->GetBBox2d());
        ids.push_back(row->ID());
    }
    return true;
}

bool readTerrain(const SmartCityGenerator::Settings& settings, const FeatureIndex::Part& part,
                 std::vector<ymr::BBox2d>& bounds, std::vector<FeatureIndex::Triangle>& triangles)
{
    TerrainSurface row(settings.db, part.classId);
    if (!row.isValid() || (part.first <= part.last && row.tableDef()->ID() < 0) || !queryPart(row, part)) {
        return false;
    }
    // Every triangle, wherever it lies: the passes ask the index for their boxes.
    const double far = std::numeric_limits<double>::max();
    const ymr::BBox2d everywhere = ymr::makeBox2d(-far, -far, far, far);
    std::vector<TinSurface::Point3> corners;
    while (row.readNext()) {
        corners.clear();
        if (!TerrainTriangles::Collect(row, settings.transform, everywhere, corners)) {
            row.endQuery();
            return false;
        }
        // Room for the row's triangles at once (fresh memory grown step by step costs more than
        // the triangles), still growing by doubling over many rows.
        const auto room = [&](auto& list) {
            const size_t needed = list.size() + corners.size() / 3;
            if (needed > list.capacity()) {
                list.reserve(std::max(needed, 2 * list.capacity()));
            }
        };
        room(bounds);
        room(triangles);
        for (size_t i = 0; i + 2 < corners.size(); i += 3) {
            const FeatureIndex::Triangle c = {corners[i], corners[i + 1], corners[i + 2]};
            ymr::BBox2d box;
            for (const auto& p : c) {
                box.add({{p[0], p[1]}});
            }
            bounds.push_back(box);
            triangles.push_back(c);
        }
    }
    return true;
}

} // namespace

std::shared_ptr<const FeatureIndex> FeatureIndex::Build(const SmartCityGenerator::Settings& settings,
                                                        const std::vector<int16_t>& classIds, double cellSize)
{
    std::vector<Part> parts = Plan(settings, classIds, 1);
    for (Part& part : parts) {
        Read(settings, part, cellSize);
    }
    return Join(std::move(parts), cellSize);
}

std::vector<FeatureIndex::Part> FeatureIndex::Plan(const SmartCityGenerator::Settings& settings,
                                                   const std::vector<int16_t>& classIds, int parts)
{
    std::vector<Part> plan;
    if (!settings.db) {
        return plan;
    }
    std::vector<int16_t> seen;
    for (int16_t id : classIds) {
        if (std::find(seen.begin(), seen.end(), id) != seen.end()) {
            continue;
        }
        seen.push_back(id);
        const ClassType type = settings.db->GetClassType(id);
        Part whole;
        whole.classId = id;
        if (type == ClassType::TerrainTexture) {
            plan.push_back(whole); // a few rows: one part
            continue;
        }
        if (static_cast<int>(type) <= 100) {
            continue;
        }
        // The lowest and highest id; a class without rows or ids is read whole, in one part.
        int64_t ends[2] = {0, -1};
        DatabaseObject row(settings.db, id);
        if (parts > 1 && row.isValid() && row.tableDef()->ID() >= 0) {
            for (int end = 0; end < 2; ++end) {
                if (row.querySequential(nullptr, L"", end == 0) && row.readNext()) {
                    ends[end] = row.getID();
                }
                row.endQuery();
            }
        }
        if (ends[0] > ends[1]) {
            plan.push_back(whole);
            continue;
        }
        // Sizes differ by at most one id, without overflow for any range of ids.
        const uint64_t span = uint64_t(ends[1]) - uint64_t(ends[0]) + 1;
        const uint64_t k = std::min<uint64_t>(uint64_t(parts), span);
        uint64_t at = uint64_t(ends[0]);
        for (uint64_t j = 0; j < k; ++j) {
            const uint64_t size = span / k + (j < span % k ? 1 : 0);
            Part part = whole;
            part.first = int64_t(at);
            part.last = int64_t(at + size - 1);
            at += size;
            plan.push_back(part);
        }
    }
    return plan;
}

void FeatureIndex::Read(const SmartCityGenerator::Settings& settings, Part& part, double cellSize)
{
    part.bounds.clear();
    part.ids.clear();
    part.triangles.clear();
    part.textures.clear();
    part.grid = Grid();
    const ClassType type = settings.db ? settings.db->GetClassType(part.classId) : ClassType::None;
    if (type == ClassType::TerrainTexture) {
        part.read = GroundTexture::ReadRows(*settings.db, part.classId, settings.transform, part.textures);
        for (const GroundTexture::Row& row : part.textures) {
            part.bounds.push_back(row.footprint);
        }
    } else {
        part.read = settings.db && (type == ClassType::TerrainSurface
                                        ? readTerrain(settings, part, part.bounds, part.triangles)
                                        : readFeatures(settings, part, part.bounds, part.ids));
    }
    if (part.read && cellSize > 0) {
        part.grid.build(part.bounds, cellSize);
    }
}

std::shared_ptr<FeatureIndex> FeatureIndex::Join(std::vector<Part> parts, double cellSize)
{
    auto index = std::make_shared<FeatureIndex>();
    std::map<int16_t, bool> complete;
    for (const Part& part : parts) {
        const auto it = complete.emplace(part.classId, true).first;
        it->second = it->second && part.read;
    }
    // Parts of a class come in id order and stay pieces of its index in that order.
    for (Part& part : parts) {
        if (!complete[part.classId]) {
            continue;
        }
        if (!part.grid.built(cellSize)) {
            part.grid.build(part.bounds, cellSize);
        }
        index->m_classes[part.classId].push_back(std::move(part));
    }
    return index;
}

std::shared_ptr<const FeatureIndex>
FeatureIndex::Merge(const std::vector<std::shared_ptr<FeatureIndex>>& indexes)
{
    auto index = std::make_shared<FeatureIndex>();
    for (const std::shared_ptr<FeatureIndex>& part : indexes) {
        if (part) {
            index->m_classes.merge(part->m_classes);
            part->m_classes.clear();
        }
    }
    return index;
}

bool FeatureIndex::covers(int16_t classId) const
{
    return m_classes.count(classId) != 0;
}

namespace {

// The items (a member of each part) whose bounds meet box, part after part.
template <class T>
std::vector<T> itemsMeeting(const std::vector<FeatureIndex::Part>& parts, const ymr::BBox2d& box,
                            std::vector<T> FeatureIndex::Part::*items)
{
    std::vector<T> out;
    for (const FeatureIndex::Part& part : parts) {
        if (!part.grid.mayMeet(box)) {
            continue;
        }
        const std::vector<T>& all = part.*items;
        for (uint32_t i : part.grid.query(part.bounds, box)) {
            if (i < all.size()) {
                out.push_back(all[i]);
            }
        }
    }
    return out;
}

} // namespace

std::vector<int64_t> FeatureIndex::features(int16_t classId, const ymr::BBox2d& box) const
{
    const auto it = m_classes.find(classId);
    return it == m_classes.end() ? std::vector<int64_t>() : itemsMeeting(it->second, box, &Part::ids);
}

std::vector<FeatureIndex::Triangle> FeatureIndex::triangles(int16_t classId, const ymr::BBox2d& box) const
{
    const auto it = m_classes.find(classId);
    return it == m_classes.end() ? std::vector<Triangle>() : itemsMeeting(it->second, box, &Part::triangles);
}

std::vector<GroundTexture::Row> FeatureIndex::textures(int16_t classId) const
{
    std::vector<GroundTexture::Row> out;
    const auto it = m_classes.find(classId);
    if (it != m_classes.end()) {
        for (const Part& part : it->second) {
            out.insert(out.end(), part.textures.begin(), part.textures.end());
        }
    }
    return out;
}

size_t FeatureIndex::count(int16_t classId, const ymr::BBox2d& box) const
{
    size_t n = 0;
    const auto it = m_classes.find(classId);
    if (it != m_classes.end()) {
        for (const Part& part : it->second) {
            n += part.grid.mayMeet(box) ? part.grid.query(part.bounds, box).size() : 0;
        }
    }
    return n;
}

double FeatureIndex::estimate(int16_t classId, const ymr::BBox2d& box) const
{
    double n = 0;
    const auto it = m_classes.find(classId);
    if (it != m_classes.end()) {
        for (const Part& part : it->second) {
            n += part.grid.mayMeet(box) ? part.grid.estimate(box) : 0;
        }
    }
    return n;
}

void FeatureIndex::Grid::build(const std::vector<ymr::BBox2d>& bounds, double cellSize)
{
    ymr::BBox2d extent;
    for (const ymr::BBox2d& b : bounds) {
        if (finiteBox(b)) {
            extent.add(b);
        }
    }
    m_built = cellSize;
    m_extent = extent;
    if (extent.isEmpty()) {
        m_n[0] = m_n[1] = 0;
    } else {
        m_origin[0] = extent.min[0];
        m_origin[1] = extent.min[1];
        const double w = extent.max[0] - extent.min[0], h = extent.max[1] - extent.min[1];
        m_cell = std::isfinite(cellSize) && cellSize > 0 ? cellSize : std::max({w, h, 1.0});
        const double maxCells = std::min(MaxCells, CellsPerItem * double(bounds.size()) + 16);
        if ((w / m_cell + 1) * (h / m_cell + 1) > maxCells) {
            m_cell = std::max(w, h) / (std::sqrt(maxCells) - 1);
        }
        m_n[0] = int(std::floor(w / m_cell)) + 1;
        m_n[1] = int(std::floor(h / m_cell)) + 1;
    }
    // Cells as one list (each cell's items after the one before), counted first: a list per
    // cell grown item by item costs an allocation for most cells.
    const size_t cells = size_t(m_n[0]) * size_t(m_n[1]);
    m_start.assign(cells + 1, 0);
    m_items.clear();
    m_everywhere.clear();
    const auto eachCell = [&](const ymr::BBox2d& b, auto&& f) {
        const Cells c = cellsOf(b);
        for (int y = c.y0; y <= c.y1; ++y) {
            for (int x = c.x0; x <= c.x1; ++x) {
                f(size_t(y) * size_t(m_n[0]) + size_t(x));
            }
        }
    };
    const auto inCells = [&](const ymr::BBox2d& b) { return !b.isEmpty() && finiteBox(b) && cells > 0; };
    for (uint32_t i = 0; i < bounds.size(); ++i) {
        const ymr::BBox2d& b = bounds[i];
        if (inCells(b)) {
            eachCell(b, [&](size_t cell) { ++m_start[cell + 1]; });
        } else if (!b.isEmpty()) {
            m_everywhere.push_back(i);
        }
    }
    for (size_t c = 0; c < cells; ++c) {
        m_start[c + 1] += m_start[c];
    }
    m_items.resize(m_start[cells]);
    std::vector<size_t> next(m_start.begin(), m_start.end() - 1);
    for (uint32_t i = 0; i < bounds.size(); ++i) {
        if (inCells(bounds[i])) {
            eachCell(bounds[i], [&](size_t cell) { m_items[next[cell]++] = i; });
        }
    }
}

bool FeatureIndex::Grid::mayMeet(const ymr::BBox2d& box) const
{
    return !m_everywhere.empty() || boxesMeet(m_extent, box);
}

FeatureIndex::Grid::Cells FeatureIndex::Grid::cellsOf(const ymr::BBox2d& box) const
{
    const auto cellOf = [this](double v, int axis) {
        const double t = std::floor((v - m_origin[axis]) / m_cell);
        if (!(t > 0)) {
            return 0; // also NaN
        }
        return t >= m_n[axis] - 1 ? m_n[axis] - 1 : int(t);
    };
    return {cellOf(box.min[0], 0), cellOf(box.max[0], 0), cellOf(box.min[1], 1), cellOf(box.max[1], 1)};
}

double FeatureIndex::Grid::estimate(const ymr::BBox2d& box) const
{
    double items = double(m_everywhere.size());
    if (m_start.size() <= 1 || box.isEmpty()) {
        return items;
    }
    const double area = m_cell * m_cell;
    const Cells c = cellsOf(box);
    for (int y = c.y0; y <= c.y1; ++y) {
        const double y0 = m_origin[1] + y * m_cell;
        const double h = std::min(box.max[1], y0 + m_cell) - std::max(box.min[1], y0);
        for (int x = c.x0; x <= c.x1; ++x) {
            const double x0 = m_origin[0] + x * m_cell;
            const double w = std::min(box.max[0], x0 + m_cell) - std::max(box.min[0], x0);
            const size_t cell = size_t(y) * size_t(m_n[0]) + size_t(x);
            if (w > 0 && h > 0) {
                items += double(m_start[cell + 1] - m_start[cell]) * std::min(1.0, w * h / area);
            }
        }
    }
    return items;
}

std::vector<uint32_t> FeatureIndex::Grid::query(const std::vector<ymr::BBox2d>& bounds,
                                                const ymr::BBox2d& box) const
{
    std::vector<uint32_t> found = m_everywhere;
    if (m_start.size() > 1 && !box.isEmpty()) {
        const Cells c = cellsOf(box);
        for (int y = c.y0; y <= c.y1; ++y) {
            for (int x = c.x0; x <= c.x1; ++x) {
                const size_t cell = size_t(y) * size_t(m_n[0]) + size_t(x);
                found.insert(found.end(), m_items.begin() + m_start[cell],
                             m_items.begin() + m_start[cell + 1]);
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
