/*
 * Reads the rows of a terrain-texture class and turns those that meet a box into images ready to
 * drape on the ground. Reading does the work that does not depend on the box: it inverts each cell
 * placement, works out the footprint in target coordinates and finds the image file. Placing then
 * compares footprints with the box and makes the coordinate transforms anew, because rows are
 * shared between threads and transforms are not. A lookup afterwards goes from target point to row
 * system, to cell position, to a fraction of the image.
 */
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
    // A zero determinant means the cell axes are parallel or have no length, so there is no
    // inverse; out is then left as it was.
    if (!std::isfinite(det) || det == 0) {
        return false;
    }
    out = ymr::Mat3d::identity();
    out(0, 0) = m(1, 1) / det;
    out(0, 1) = -m(0, 1) / det;
    out(1, 0) = -m(1, 0) / det;
    out(1, 1) = m(0, 0) / det;
    // The shift has to be undone in cell units: with square cells 2 units wide starting at x = 10,
    // out(0, 0) is 0.5 and out(0, 2) is -(0.5 * 10) = -5, so x = 14 gives column 7 - 5 = 2.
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
    // Only a reference to the settings is kept, so they must outlive this object.
    explicit RowSystems(const TransformSettings& t) : m_t(t) {}

    // Target to the row's system (null: the same system), and back; false when the row's system
    // is unknown or does not relate to the target.
    bool get(const std::wstring& code, SRSTransformPtr& fromTarget, SRSTransformPtr& toTarget)
    {
        auto found = m_made.find(code);
        if (found == m_made.end()) {
            // A failed system is stored as well, so later rows with the same code are refused
            // without trying to create it again.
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
        // With equal systems, or when one of the two is not set, both transforms stay null and
        // callers use the coordinates unchanged.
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
    // x and y are the function's own copies and are rewritten in place, so the matrix below gets
    // coordinates in the row's system.
    if (m_fromTarget && !m_fromTarget->Transform(x, y)) {
        return false;
    }
    const ymr::Mat3d& m = m_worldToCell;
    // Cell position over cell count: column 50 of 200 gives u = 0.25. Nothing is clamped, so a
    // point beside the image still returns true, with u or v outside 0 to 1.
    u = (m(0, 0) * x + m(0, 1) * y + m(0, 2)) / m_cellsX;
    v = (m(1, 0) * x + m(1, 1) * y + m(1, 2)) / m_cellsY;
    return std::isfinite(u) && std::isfinite(v);
}

bool GroundTexture::ReadRows(Database& db, int16_t classId, const TransformSettings& transform,
                             std::vector<Row>& out)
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
        Row t;
        t.cellsX = double(row.getInt(TerrainBase::_CellsX()));
        t.cellsY = double(row.getInt(TerrainBase::_CellsY()));
        t.csCode = row.getCSCode();
        const ymr::Mat3d cellToWorld = row.getCellOrientation();
        SRSTransformPtr fromTarget;
        SRSTransformPtr toTarget;
        if (!systems.get(t.csCode, fromTarget, toTarget)) {
            KVO_LOG_ERROR(logsrc::SmartCityGenerator, L"Terrain texture " + id +
                                                          L" has a coordinate system that cannot be used: " +
                                                          t.csCode);
            continue;
        }
        // uv divides by the cell counts and needs the inverse, so a row lacking either cannot be
        // draped.
        if (t.cellsX < 1 || t.cellsY < 1 || !invert(cellToWorld, t.worldToCell)) {
            KVO_LOG_ERROR(logsrc::SmartCityGenerator, L"Terrain texture " + id + L" has no cells to drape");
            continue;
        }
        // The image's corners, and its edges' middles, which a transform may bow outwards.
        bool placed = true;
        for (int k = 0; k < 9 && placed; ++k) {
            // k walks a 3 by 3 grid of start, middle and end: on 200 by 100 cells, k = 5 gives c =
            // 200 and r = 50, the middle of the edge at the last column.
            const double c = t.cellsX * 0.5 * (k % 3), r = t.cellsY * 0.5 * (k / 3);
            double x = cellToWorld(0, 0) * c + cellToWorld(0, 1) * r + cellToWorld(0, 2);
            double y = cellToWorld(1, 0) * c + cellToWorld(1, 1) * r + cellToWorld(1, 2);
            placed = !toTarget || toTarget->Transform(x, y);
            t.footprint.add(ymr::Vec<2, double>{{x, y}});
        }
        if (!placed) {
            continue;
        }
        std::wstring uri = row.getUri();
        if (!uri.empty() && uri[0] == L'/') {
            uri = uri.substr(1);
        }
        t.file = uri.empty() ? std::wstring() : db.ResolveInternalResourcePath(uri);
        if (t.file.empty() || !File::IsFile(t.file)) {
            KVO_LOG_ERROR(logsrc::SmartCityGenerator,
                          L"Terrain texture " + id + L" has no image file: " + uri);
            continue;
        }
        out.push_back(std::move(t));
    }
    return true;
}

void GroundTexture::Place(const std::vector<Row>& rows, const TransformSettings& transform,
                          const ymr::BBox2d& box, std::vector<GroundTexture>& out)
{
    RowSystems systems(transform);
    for (const Row& row : rows) {
        // Tested first, so that a row away from the box costs no coordinate system.
        if (!footprintsMeet(row.footprint, box)) {
            continue;
        }
        GroundTexture t;
        // Filled by get but not needed here: the footprint is already in target coordinates.
        SRSTransformPtr toTarget;
        // The system was usable when the row was read; made again here, on this thread.
        if (!systems.get(row.csCode, t.m_fromTarget, toTarget)) {
            KVO_LOG_ERROR(logsrc::SmartCityGenerator,
                          L"Terrain texture image " + row.file +
                              L" is left out: its coordinate system cannot be used: " + row.csCode);
            continue;
        }
        t.m_file = row.file;
        t.m_worldToCell = row.worldToCell;
        t.m_cellsX = row.cellsX;
        t.m_cellsY = row.cellsY;
        t.m_footprint = row.footprint;
        out.push_back(std::move(t));
    }
}

bool GroundTexture::Collect(Database& db, int16_t classId, const TransformSettings& transform,
                            const ymr::BBox2d& box, std::vector<GroundTexture>& out)
{
    std::vector<Row> rows;
    if (!ReadRows(db, classId, transform, rows)) {
        return false;
    }
    Place(rows, transform, box, out);
    return true;
}

} // namespace kvo
