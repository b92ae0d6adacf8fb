// The proposed surface is a wavy grid of n x n cells; the existing one a plane on a grid
// shifted by half a cell, so that no two triangles coincide. Against a plane the height
// difference is linear over each proposed triangle, so its exact cut and fill follow from
// that triangle alone: CGAL's exact rationals give the reference.
#include "YMR_Core/File.h"
#include "YMR_Tin/TinSurface.h"

#include <CGAL/Exact_rational.h>

#include <QTemporaryDir>

#include <sys/resource.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <vector>

namespace {

using Q = CGAL::Exact_rational;
using Point3 = kvo::TinSurface::Point3;

long peakKb()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_maxrss;
}

double seconds(std::chrono::steady_clock::time_point since)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

// Dyadic coefficients: the plane's heights at half-integer points are exact doubles.
double plane(double x, double y)
{
    return 0.25 * x - 0.125 * y + 2.0;
}
Q planeQ(const Q& x, const Q& y)
{
    return Q(1) / 4 * x - Q(1) / 8 * y + 2;
}

double wave(double x, double y)
{
    return 3.0 + 40.0 * std::sin(x / 37.0) * std::cos(y / 23.0) + 0.2 * x;
}

// Two triangles per cell of an n x n grid from origin, cells of size 1.
std::vector<Point3> grid(int n, double origin, double (*height)(double, double))
{
    std::vector<Point3> c;
    c.reserve(size_t(n) * n * 6);
    for (int i = 0; i < n; ++i) {
        for (int j = 0; j < n; ++j) {
            const double x = origin + i, y = origin + j;
            const Point3 a{{x, y, height(x, y)}}, b{{x + 1, y, height(x + 1, y)}};
            const Point3 d{{x + 1, y + 1, height(x + 1, y + 1)}}, e{{x, y + 1, height(x, y + 1)}};
            c.insert(c.end(), {a, b, d, a, d, e});
        }
    }
    return c;
}

// Exact integral of the positive part of d (linear over the plan triangle) times the sign.
void exactTriangle(const Point3* t, Q& fill, Q& cut)
{
    Q x[3], y[3], d[3];
    for (int k = 0; k < 3; ++k) {
        x[k] = t[k][0];
        y[k] = t[k][1];
        d[k] = Q(t[k][2]) - planeQ(x[k], y[k]);
    }
    auto area = [](const Q& ax, const Q& ay, const Q& bx, const Q& by, const Q& cx, const Q& cy) {
        const Q a = ((bx - ax) * (cy - ay) - (cx - ax) * (by - ay)) / 2;
        return a < 0 ? -a : a;
    };
    // The part of the triangle where sign * d > 0, integrated.
    auto part = [&](int sign) {
        Q px[4], py[4], pd[4];
        int n = 0;
        for (int k = 0; k < 3; ++k) {
            const int m = (k + 1) % 3;
            const Q sk = d[k] * sign, sm = d[m] * sign;
            if (sk > 0) {
                px[n] = x[k], py[n] = y[k], pd[n++] = sk;
            }
            if ((sk > 0) != (sm > 0) && sk != sm) {
                const Q u = sk / (sk - sm);
                px[n] = x[k] + u * (x[m] - x[k]), py[n] = y[k] + u * (y[m] - y[k]), pd[n++] = 0;
            }
        }
        Q sum = 0;
        for (int k = 1; k + 1 < n; ++k) {
            sum += area(px[0], py[0], px[k], py[k], px[k + 1], py[k + 1]) * (pd[0] + pd[k] + pd[k + 1]) / 3;
        }
        return sum;
    };
    fill += part(1);
    cut += part(-1);
}

double relative(double a, double b)
{
    return b == 0 ? std::abs(a) : std::abs(a - b) / std::abs(b);
}

} // namespace

int main()
{
    QTemporaryDir tmp;
    const std::wstring folder = tmp.path().toStdWString() + L"/";
    std::printf("TIN volumes: wavy proposed ground against a planar existing ground (shifted grid)\n");
    double previous = 0;
    for (int n : {354, 708}) {
        const std::vector<Point3> top = grid(n, 0, wave);
        const std::vector<Point3> base = grid(n + 1, -0.5, plane);
        auto t0 = std::chrono::steady_clock::now();
        auto proposed = kvo::TinSurface::CreateFromTriangles(top, folder + L"top.qcvl");
        auto existing = kvo::TinSurface::CreateFromTriangles(base, folder + L"base.qcvl");
        const double build = seconds(t0);
        if (!proposed || !existing) {
            std::printf("cannot build the surfaces\n");
            return 1;
        }
        double cut = 0, fill = 0, net = 0;
        t0 = std::chrono::steady_clock::now();
        if (!proposed->Volume(*existing, cut, fill, net)) {
            std::printf("the surfaces do not meet\n");
            return 1;
        }
        const double volume = seconds(t0);

        t0 = std::chrono::steady_clock::now();
        Q exactFill = 0, exactCut = 0;
        for (size_t i = 0; i < top.size(); i += 3) {
            exactTriangle(&top[i], exactFill, exactCut);
        }
        const double exact = seconds(t0);
        const double ef = CGAL::to_double(exactFill), ec = CGAL::to_double(exactCut);
        std::printf("  %zu / %zu triangles: build %.2f s, volume %.3f s (%.1f ns/triangle), exact %.2f s, "
                    "peak %ld KB\n",
                    top.size() / 3, base.size() / 3, build, volume,
                    1e9 * volume / double(top.size() / 3 + base.size() / 3), exact, peakKb());
        std::printf(
            "    fill %.6f (exact %.6f, rel. error %.2e)  cut %.6f (exact %.6f, rel. error %.2e)  net %.6f\n",
            fill, ef, relative(fill, ef), cut, ec, relative(cut, ec), net);
        if (previous > 0) {
            std::printf("    time ratio for 4x the triangles: %.2f (linear: 4)\n", volume / previous);
        }
        previous = volume;
        const bool ok = relative(fill, ef) <= 1e-9 && relative(cut, ec) <= 1e-9;
        std::printf("    volumes %s 1e-9 relative\n", ok ? "within" : "NOT within");
    }
    return 0;
}
