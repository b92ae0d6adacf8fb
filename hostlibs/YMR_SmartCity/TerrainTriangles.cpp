#include "YMR_SmartCity/TerrainTriangles.h"

#include "YMR_Core/File.h"
#include "YMR_Core/Image.h"
#include "YMR_Core/Log.h"
#include "YMR_Core/StringUtils.h"
#include "YMR_Data/Database.h"
#include "YMR_Data/TerrainSurface.h"
#include "YMR_SmartCity/LogSources.h"
#include "YMR_SmartCity/TransformSettings.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>

namespace kvo {

namespace {

bool terrainBoxesMeet(const ymr::BBox2d& a, const ymr::BBox2d& b)
{
    return !a.isEmpty() && !b.isEmpty() && a.min[0] <= b.max[0] && b.min[0] <= a.max[0] &&
           a.min[1] <= b.max[1] && b.min[1] <= a.max[1];
}

// From the row's system into the target: the generator's own transform when the row is in the
// model's system, else one of the row's own.
class RowToTarget
{
public:
    bool init(const std::wstring& code, const TransformSettings& t)
    {
        m_settings = &t;
        const SRSCoordSysPtr target = t.targetCS ? t.targetCS : t.dbCS;
        if (code.empty() || !target) {
            return true;
        }
        m_rowCS = SRSCoordSys::Create(code);
        if (!m_rowCS) {
            return false;
        }
        if (t.dbCS && m_rowCS->IsSame(*t.dbCS)) {
            return true;
        }
        m_own = true;
        if (!m_rowCS->IsSame(*target)) {
            m_forward = SRSTransform::Create(m_rowCS, target);
            m_back = SRSTransform::Create(target, m_rowCS);
            return m_forward != nullptr;
        }
        return true;
    }

    bool apply(double& x, double& y, double& z) const
    {
        if (!m_own) {
            return m_settings->toTarget(x, y, z);
        }
        return !m_forward || m_forward->Transform(x, y, z);
    }

    // The box in the row's system; false when it cannot be told.
    bool back(ymr::BBox2d& box) const
    {
        if (m_own) {
            return !m_forward || (m_back && m_back->Transform(box));
        }
        if (!m_settings->db2tiling) {
            return true;
        }
        const SRSTransformPtr back = SRSTransform::Create(m_settings->targetCS, m_settings->dbCS);
        return back && back->Transform(box);
    }

private:
    const TransformSettings* m_settings = nullptr;
    SRSCoordSysPtr m_rowCS;
    SRSTransformPtr m_forward;
    SRSTransformPtr m_back;
    bool m_own = false;
};

void addTriangle(const TinSurface::Point3& a, const TinSurface::Point3& b, const TinSurface::Point3& c,
                 const ymr::BBox2d& box, std::vector<TinSurface::Point3>& out)
{
    ymr::BBox2d tbox;
    for (const auto* p : {&a, &b, &c}) {
        tbox.add({{(*p)[0], (*p)[1]}});
    }
    if (terrainBoxesMeet(tbox, box)) {
        out.insert(out.end(), {a, b, c});
    }
}

bool collectTin(const std::wstring& path, const RowToTarget& toTarget, const ymr::BBox2d& box,
                std::vector<TinSurface::Point3>& out)
{
    std::vector<TinSurface::Point3> corners;
    if (!TinSurface::ReadVisibleTriangles(path, corners)) {
        return false;
    }
    // A box without a finite size takes every triangle: room for them at once, as fresh memory
    // grown step by step costs more than the triangles.
    if (!std::isfinite(box.max[0] - box.min[0]) || !std::isfinite(box.max[1] - box.min[1])) {
        out.reserve(out.size() + corners.size());
    }
    for (size_t i = 0; i + 2 < corners.size(); i += 3) {
        TinSurface::Point3* c = &corners[i];
        bool ok = true;
        for (int k = 0; k < 3; ++k) {
            ok = toTarget.apply(c[k][0], c[k][1], c[k][2]) && ok;
        }
        if (ok) {
            addTriangle(c[0], c[1], c[2], box, out);
        }
    }
    return true;
}

uint32_t word(const char* bytes, int at)
{
    uint32_t v;
    std::memcpy(&v, bytes + at, 4); // the grid is little-endian, as is every target we build for
    return v;
}

// A height grid: 32-byte header ("YMRGRID1", width, height, format 5 = float32, header size),
// then the cells row by row from the top; a cell without a height holds the lowest float.
bool collectGrid(const std::wstring& path, const ymr::Mat3d& m, const RowToTarget& toTarget,
                 const ymr::BBox2d& box, std::vector<TinSurface::Point3>& out)
{
    std::ifstream in(W2U(path), std::ios::binary);
    char header[32];
    if (!in.read(header, sizeof header) || std::memcmp(header, "YMRGRID1", 8) != 0 || word(header, 16) != 5 ||
        word(header, 20) < 32) {
        return false;
    }
    const int64_t width = word(header, 8), height = word(header, 12), headerSize = word(header, 20);
    if (width < 2 || height < 2) {
        return true;
    }
    const int64_t step =
        std::max<int64_t>(1, (std::max(width, height) + TerrainTriangles::MaxGridSamples - 1) /
                                 TerrainTriangles::MaxGridSamples);

    // The cells under the box (one step of margin), found through the inverse of the placement.
    int64_t c0 = 0, c1 = width - 1, r0 = 0, r1 = height - 1;
    ymr::BBox2d rowBox = box;
    const double det = m(0, 0) * m(1, 1) - m(0, 1) * m(1, 0);
    // A box without a finite size (everywhere) takes the whole grid.
    const bool bounded = std::isfinite(box.max[0] - box.min[0]) && std::isfinite(box.max[1] - box.min[1]);
    if (bounded && toTarget.back(rowBox) && det != 0) {
        double cmin = HUGE_VAL, cmax = -HUGE_VAL, rmin = HUGE_VAL, rmax = -HUGE_VAL;
        for (int corner = 0; corner < 4; ++corner) {
            const double x = (corner & 1 ? rowBox.max[0] : rowBox.min[0]) - m(0, 2);
            const double y = (corner & 2 ? rowBox.max[1] : rowBox.min[1]) - m(1, 2);
            const double c = (m(1, 1) * x - m(0, 1) * y) / det, r = (-m(1, 0) * x + m(0, 0) * y) / det;
            cmin = std::min(cmin, c), cmax = std::max(cmax, c), rmin = std::min(rmin, r),
            rmax = std::max(rmax, r);
        }
        const auto clampTo = [](double v, int64_t hi) {
            return std::isfinite(v) ? std::clamp<int64_t>(int64_t(std::floor(v)), 0, hi) : (v > 0 ? hi : 0);
        };
        // Samples lie at cell centres on a lattice of step cells: two steps of margin reach the
        // first lattice point past each edge of the box.
        const double margin = 2.0 * double(step);
        c0 = clampTo(cmin - margin, width - 1), c1 = clampTo(cmax + margin, width - 1);
        r0 = clampTo(rmin - margin, height - 1), r1 = clampTo(rmax + margin, height - 1);
        if (cmax < -double(step) || rmax < -double(step) || cmin > double(width + step) ||
            rmin > double(height + step)) {
            return true;
        }
    }
    // Samples on the file's own lattice, so that neighbouring passes meet on the same points.
    c0 -= c0 % step, r0 -= r0 % step;
    // A sample: the cell it reads and where it lies, in cells from the grid's corner (a cell's
    // centre; the grid's outer edge for the samples that close it).
    struct Sample
    {
        int64_t cell;
        double at;
    };
    std::vector<Sample> columns, rows;
    const auto lattice = [step](int64_t first, int64_t last, int64_t size, std::vector<Sample>& out) {
        // The grid's outer edge: the next grid of a mosaic starts there, so the ground reaches it
        // (at the height of the edge's cells) instead of stopping half a cell short.
        if (first == 0) {
            out.push_back({0, 0.0});
        }
        for (int64_t c = first; c <= last; c += step) {
            out.push_back({c, double(c) + 0.5});
        }
        // The grid's last cells close its edge even off the lattice.
        if (last == size - 1) {
            if (out.back().cell != last || out.back().at == 0.0) {
                out.push_back({last, double(last) + 0.5});
            }
            out.push_back({last, double(size)});
        }
    };
    lattice(c0, c1, width, columns);
    lattice(r0, r1, height, rows);
    if (columns.size() < 2 || rows.size() < 2) {
        return true;
    }

    std::vector<float> line(static_cast<size_t>(width));
    std::vector<TinSurface::Point3> points(columns.size() * rows.size());
    std::vector<char> valid(points.size(), 0);
    int64_t lineRead = -1;
    for (size_t j = 0; j < rows.size(); ++j) {
        if (rows[j].cell != lineRead) {
            in.seekg(std::streamoff(headerSize + rows[j].cell * width * 4));
            if (!in.read(reinterpret_cast<char*>(line.data()), std::streamsize(width * 4))) {
                return false;
            }
            lineRead = rows[j].cell;
        }
        for (size_t i = 0; i < columns.size(); ++i) {
            const float z = line[size_t(columns[i].cell)];
            if (!std::isfinite(z) || z <= IImage::NoDataValue) {
                continue;
            }
            // The placement maps a cell's corner.
            const double c = columns[i].at, r = rows[j].at;
            TinSurface::Point3 p{
                {m(0, 0) * c + m(0, 1) * r + m(0, 2), m(1, 0) * c + m(1, 1) * r + m(1, 2), z}};
            if (toTarget.apply(p[0], p[1], p[2])) {
                points[j * columns.size() + i] = p;
                valid[j * columns.size() + i] = 1;
            }
        }
    }
    const size_t n = columns.size();
    for (size_t j = 0; j + 1 < rows.size(); ++j) {
        for (size_t i = 0; i + 1 < n; ++i) {
            const size_t a = j * n + i, b = a + 1, c = a + n, d = c + 1;
            if (valid[a] && valid[b] && valid[c] && valid[d]) {
                addTriangle(points[a], points[b], points[d], box, out);
                addTriangle(points[a], points[d], points[c], box, out);
            }
        }
    }
    return true;
}

} // namespace

bool TerrainTriangles::Collect(const TerrainSurface& row, const TransformSettings& transform,
                               const ymr::BBox2d& box, std::vector<TinSurface::Point3>& out)
{
    std::wstring uri = row.getUri();
    const std::wstring kind = File::ExtensionName(uri);
    if (kind != L"qcvl" && kind != L"ymrgrd") {
        return true;
    }
    const std::wstring id = std::to_wstring(row.getID());
    RowToTarget toTarget;
    if (!toTarget.init(row.getCSCode(), transform)) {
        KVO_LOG_ERROR(logsrc::SmartCityGenerator, L"Terrain surface " + id +
                                                      L" has a coordinate system that cannot be used: " +
                                                      row.getCSCode());
        return false;
    }
    if (!uri.empty() && uri[0] == L'/') {
        uri = uri.substr(1);
    }
    const Database* db = row.database();
    const std::wstring path = db ? db->ResolveInternalResourcePath(uri) : std::wstring();
    const bool read =
        !path.empty() && (kind == L"qcvl" ? collectTin(path, toTarget, box, out)
                                          : collectGrid(path, row.getCellOrientation(), toTarget, box, out));
    if (!read) {
        KVO_LOG_ERROR(logsrc::SmartCityGenerator, L"Terrain surface " + id + L" has no readable " +
                                                      (kind == L"qcvl" ? L"TIN file" : L"height grid"));
    }
    return read;
}

} // namespace kvo
