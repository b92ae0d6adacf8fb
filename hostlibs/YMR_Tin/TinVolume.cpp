/*
 * Measures the volume between two triangulated surfaces by intersecting their triangles pairwise
 * in plan. Input triangles are first turned counter-clockwise and those without plan area dropped,
 * then the base triangles go into a uniform grid so that a top triangle meets just the ones near
 * it. A pair is clipped to its common convex polygon, the height difference top minus base is
 * evaluated at the polygon's corners, and the integral of that linear difference gives fill, cut
 * and common area. The grid refers to the prepared base list and marks visited triangles, so that
 * list must stay unchanged while queries run.
 */
#include "YMR_Tin/TinVolume.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace kvo {

namespace {

struct P
{
    double x, y, d; // plan position (relative to a local origin) and height difference
};

// Up to 3 + 3 corners: a triangle clipped by the three half-planes of another.
struct Poly
{
    P p[9];
    int n = 0;
};

double cross(double ax, double ay, double bx, double by)
{
    return ax * by - ay * bx;
}

// Keeps the part of poly on the left of the line a -> b (counter-clockwise triangles keep
// their inside); points on the line stay.
void clipBy(const Poly& in, double ax, double ay, double bx, double by, Poly& out)
{
    out.n = 0;
    const double ex = bx - ax, ey = by - ay;
    for (int i = 0; i < in.n; ++i) {
        const P& s = in.p[i];
        const P& e = in.p[(i + 1) % in.n];
        const double ss = cross(ex, ey, s.x - ax, s.y - ay);
        const double se = cross(ex, ey, e.x - ax, e.y - ay);
        if (ss >= 0) {
            out.p[out.n++] = s;
        }
        if ((ss >= 0) != (se >= 0)) {
            const double t = ss / (ss - se);
            out.p[out.n++] = {s.x + t * (e.x - s.x), s.y + t * (e.y - s.y), s.d + t * (e.d - s.d)};
        }
    }
}

// The integral of d and of its positive part over a convex polygon on which d is linear.
void integrate(const Poly& poly, double& total, double& positive, double& area)
{
    for (int i = 1; i + 1 < poly.n; ++i) {
        const P& a = poly.p[0];
        const P& b = poly.p[i];
        const P& c = poly.p[i + 1];
        const double t = 0.5 * cross(b.x - a.x, b.y - a.y, c.x - a.x, c.y - a.y);
        // Clipping can leave repeated or collinear corners; such slivers have no area to add.
        if (t <= 0) {
            continue;
        }
        area += t;
        total += t * (a.d + b.d + c.d) / 3;
        const P tri[3] = {a, b, c};
        int above = 0;
        for (const P& q : tri) {
            above += q.d > 0;
        }
        if (above == 3) {
            positive += t * (a.d + b.d + c.d) / 3;
        } else if (above > 0) {
            // Clip the triangle at d = 0; the part above is a triangle or a quadrilateral.
            Poly up;
            for (int k = 0; k < 3; ++k) {
                const P& s = tri[k];
                const P& e = tri[(k + 1) % 3];
                if (s.d > 0) {
                    up.p[up.n++] = s;
                }
                if ((s.d > 0) != (e.d > 0)) {
                    // The signs differ, so the denominator is not zero; d = 1 and -1 give u = 0.5.
                    // The new corner gets exactly 0 instead of an interpolated value with rounding
                    // noise.
                    const double u = s.d / (s.d - e.d);
                    up.p[up.n++] = {s.x + u * (e.x - s.x), s.y + u * (e.y - s.y), 0.0};
                }
            }
            for (int k = 1; k + 1 < up.n; ++k) {
                const P& u0 = up.p[0];
                const P& u1 = up.p[k];
                const P& u2 = up.p[k + 1];
                const double s = 0.5 * cross(u1.x - u0.x, u1.y - u0.y, u2.x - u0.x, u2.y - u0.y);
                positive += std::abs(s) * (u0.d + u1.d + u2.d) / 3;
            }
        }
    }
}

struct Prepared
{
    TinVolume::Triangle t; // counter-clockwise
    double minX, minY, maxX, maxY;
};

// Orients counter-clockwise; false for a triangle without plan area.
bool prepare(const TinVolume::Triangle& in, Prepared& out)
{
    out.t = in;
    const auto& a = in[0];
    const auto& b = in[1];
    const auto& c = in[2];
    const double area = cross(b[0] - a[0], b[1] - a[1], c[0] - a[0], c[1] - a[1]);
    // The negated comparison also rejects NaN, which a plain test for zero would let through.
    // Later code relies on this, as it divides by the triangle's doubled area.
    if (!(std::abs(area) > 0) || !std::isfinite(area)) {
        return false;
    }
    // Swapping two corners reverses the winding without moving the plane; clipBy needs this order
    // to keep the inside.
    if (area < 0) {
        std::swap(out.t[1], out.t[2]);
    }
    out.minX = std::min({a[0], b[0], c[0]});
    out.maxX = std::max({a[0], b[0], c[0]});
    out.minY = std::min({a[1], b[1], c[1]});
    out.maxY = std::max({a[1], b[1], c[1]});
    return true;
}

// Height of the plane through a triangle at (x, y), a point given relative to (ox, oy).
double planeHeight(const TinVolume::Triangle& t, double ox, double oy, double x, double y)
{
    const double ax = t[0][0] - ox, ay = t[0][1] - oy;
    const double bx = t[1][0] - ox - ax, by = t[1][1] - oy - ay;
    const double cx = t[2][0] - ox - ax, cy = t[2][1] - oy - ay;
    const double det = cross(bx, by, cx, cy);
    const double u = cross(x - ax, y - ay, cx, cy) / det;
    const double v = cross(bx, by, x - ax, y - ay) / det;
    return t[0][2] + u * (t[1][2] - t[0][2]) + v * (t[2][2] - t[0][2]);
}

// Triangles of the base surface binned by the grid cells their plan boxes meet (compressed rows).
class Grid
{
public:
    explicit Grid(const std::vector<Prepared>& tris) : m_tris(tris)
    {
        if (tris.empty()) {
            return;
        }
        m_minX = m_minY = INFINITY;
        double maxX = -INFINITY, maxY = -INFINITY;
        for (const Prepared& t : tris) {
            m_minX = std::min(m_minX, t.minX);
            m_minY = std::min(m_minY, t.minY);
            maxX = std::max(maxX, t.maxX);
            maxY = std::max(maxY, t.maxY);
        }
        // About two triangles per cell; the cell count is capped by the triangle count.
        const double w = std::max(maxX - m_minX, 1e-300), h = std::max(maxY - m_minY, 1e-300);
        const double cells = std::max<double>(1, tris.size() / 2.0);
        // Square cells whose area is the extent divided by the wanted count. Four triangles over
        // 10 x 5 give cells = 2 and a size of 5, hence 3 columns and 2 rows; the extra one holds
        // boxes that end exactly on the far edge.
        m_size = std::sqrt(w * h / cells);
        if (!(m_size > 0) || !std::isfinite(m_size)) {
            // The product w * h can underflow to zero or overflow even when both extents are
            // usable; the larger extent then serves as cell size.
            m_size = std::max(w, h);
        }
        m_nx = std::max<int64_t>(1, std::min<int64_t>(int64_t(w / m_size) + 1, int64_t(cells) + 1));
        m_ny = std::max<int64_t>(1, std::min<int64_t>(int64_t(h / m_size) + 1, int64_t(cells) + 1));
        m_start.assign(static_cast<size_t>(m_nx * m_ny + 1), 0);
        // The first pass counts entries per cell, shifted by one place, and the second turns the
        // counts into offsets and writes the indexes. Counts 2, 0, 1 are stored as 0, 2, 0, 1 and
        // become 0, 2, 2, 3. Both passes must visit the same cells, or the writes would run into a
        // neighbour's entries.
        for (int pass = 0; pass < 2; ++pass) {
            std::vector<uint32_t> fill;
            if (pass == 1) {
                for (size_t i = 1; i < m_start.size(); ++i) {
                    m_start[i] += m_start[i - 1];
                }
                m_items.resize(m_start.back());
                // Moving write positions, one per cell, so that m_start itself keeps the row
                // beginnings.
                fill.assign(m_start.begin(), m_start.end() - 1);
            }
            for (size_t i = 0; i < tris.size(); ++i) {
                int64_t x0, y0, x1, y1;
                range(tris[i].minX, tris[i].minY, tris[i].maxX, tris[i].maxY, x0, y0, x1, y1);
                for (int64_t y = y0; y <= y1; ++y) {
                    for (int64_t x = x0; x <= x1; ++x) {
                        const size_t cell = static_cast<size_t>(y * m_nx + x);
                        if (pass == 0) {
                            ++m_start[cell + 1];
                        } else {
                            m_items[fill[cell]++] = static_cast<uint32_t>(i);
                        }
                    }
                }
            }
        }
        // UINT32_MAX stands for not visited yet, so it must not be used as a query stamp.
        m_seen.assign(tris.size(), UINT32_MAX);
    }

    // Calls visit once with each triangle whose cells meet the box; stamp tells one query from
    // the next.
    template <typename Visit>
    void query(double minX, double minY, double maxX, double maxY, uint32_t stamp, Visit visit)
    {
        if (m_tris.empty()) {
            return;
        }
        int64_t x0, y0, x1, y1;
        range(minX, minY, maxX, maxY, x0, y0, x1, y1);
        for (int64_t y = y0; y <= y1; ++y) {
            for (int64_t x = x0; x <= x1; ++x) {
                const size_t cell = static_cast<size_t>(y * m_nx + x);
                for (uint32_t k = m_start[cell]; k < m_start[cell + 1]; ++k) {
                    const uint32_t i = m_items[k];
                    const Prepared& t = m_tris[i];
                    // A triangle spanning several cells is listed in each of them; the stamp stops
                    // a second visit, which would count its volume twice. The box test drops
                    // triangles that share a cell but do not overlap the query.
                    if (m_seen[i] == stamp || t.maxX < minX || t.minX > maxX || t.maxY < minY ||
                        t.minY > maxY) {
                        continue;
                    }
                    m_seen[i] = stamp;
                    visit(t);
                }
            }
        }
    }

private:
    void range(double minX, double minY, double maxX, double maxY, int64_t& x0, int64_t& y0, int64_t& x1,
               int64_t& y1) const
    {
        auto cell = [this](double v, double origin, int64_t n) {
            const double c = std::floor((v - origin) / m_size);
            // Clamping sends boxes beyond the grid to its border cells. Insertion and lookup share
            // this rule, so a triangle past a capped column count is still found.
            return static_cast<int64_t>(std::clamp(c, 0.0, double(n - 1)));
        };
        x0 = cell(minX, m_minX, m_nx);
        x1 = cell(maxX, m_minX, m_nx);
        y0 = cell(minY, m_minY, m_ny);
        y1 = cell(maxY, m_minY, m_ny);
    }

    // A reference, not a copy: the vector must outlive the grid and keep its order, since m_items
    // holds indexes into it.
    const std::vector<Prepared>& m_tris;
    double m_minX = 0, m_minY = 0, m_size = 1;
    int64_t m_nx = 1, m_ny = 1;
    // Entries of cell c lie in m_items from m_start[c] up to, but not including, m_start[c + 1].
    std::vector<uint32_t> m_start;
    std::vector<uint32_t> m_items;
    std::vector<uint32_t> m_seen;
};

std::vector<Prepared> prepareAll(const std::vector<TinVolume::Triangle>& in)
{
    std::vector<Prepared> out;
    out.reserve(in.size());
    Prepared p;
    for (const auto& t : in) {
        if (prepare(t, p)) {
            out.push_back(p);
        }
    }
    return out;
}

} // namespace

// Sums the contributions of overlapping pairs, so triangles that overlap within one list count
// repeatedly. Without any overlap the sums gain nothing.
TinVolume::Result TinVolume::Compute(const std::vector<Triangle>& top, const std::vector<Triangle>& base)
{
    Result r;
    const std::vector<Prepared> tops = prepareAll(top);
    const std::vector<Prepared> bases = prepareAll(base);
    Grid grid(bases);
    uint32_t stamp = 0;
    for (const Prepared& a : tops) {
        // Coordinates relative to the top triangle's first corner keep the clipping precise
        // far from the origin.
        const double ox = a.t[0][0], oy = a.t[0][1];
        grid.query(a.minX, a.minY, a.maxX, a.maxY, stamp++, [&](const Prepared& b) {
            Poly poly, next;
            for (int k = 0; k < 3; ++k) {
                // The difference stays 0 while clipping and is filled in afterwards, from both
                // planes at the final corners.
                poly.p[k] = {a.t[k][0] - ox, a.t[k][1] - oy, 0.0};
            }
            poly.n = 3;
            for (int k = 0; k < 3 && poly.n >= 3; ++k) {
                const auto& s = b.t[k];
                const auto& e = b.t[(k + 1) % 3];
                clipBy(poly, s[0] - ox, s[1] - oy, e[0] - ox, e[1] - oy, next);
                poly = next;
            }
            // Fewer than three corners means the triangles are apart or merely touch.
            if (poly.n < 3) {
                return;
            }
            for (int k = 0; k < poly.n; ++k) {
                P& q = poly.p[k];
                q.d = planeHeight(a.t, ox, oy, q.x, q.y) - planeHeight(b.t, ox, oy, q.x, q.y);
            }
            double total = 0, positive = 0, area = 0;
            integrate(poly, total, positive, area);
            r.fill += positive;
            // total is fill minus cut, so cut follows by subtraction: positive = 5 and total = 2
            // give a cut of 3, counted as a positive amount.
            r.cut += positive - total;
            r.common += area;
        });
    }
    return r;
}

} // namespace kvo
