#include "YMR_Visualization/GroundDrape.h"

#include <cmath>

namespace kvo {

namespace {

struct DrapeVertex
{
    TinSurface::Point3 p;
    double uv[2];
};
using DrapePolygon = std::vector<DrapeVertex>;

DrapeVertex between(const DrapeVertex& a, const DrapeVertex& b, double t)
{
    DrapeVertex r;
    for (int k = 0; k < 3; ++k) {
        r.p[k] = a.p[k] + (b.p[k] - a.p[k]) * t;
    }
    r.uv[0] = a.uv[0] + (b.uv[0] - a.uv[0]) * t;
    r.uv[1] = a.uv[1] + (b.uv[1] - a.uv[1]) * t;
    return r;
}

// The part of a convex polygon on one side of uv[axis] = bound (below: <=, else >=).
DrapePolygon clipAt(const DrapePolygon& in, int axis, double bound, bool below)
{
    DrapePolygon out;
    const auto inside = [&](const DrapeVertex& v) {
        return below ? v.uv[axis] <= bound : v.uv[axis] >= bound;
    };
    for (size_t i = 0; i < in.size(); ++i) {
        const DrapeVertex& a = in[i];
        const DrapeVertex& b = in[(i + 1) % in.size()];
        if (inside(a)) {
            out.push_back(a);
        }
        if (inside(a) != inside(b)) {
            out.push_back(between(a, b, (bound - a.uv[axis]) / (b.uv[axis] - a.uv[axis])));
        }
    }
    return out;
}

// Twice the plan area; parts that a cut along an edge leaves without area are dropped.
bool hasArea(const DrapePolygon& poly)
{
    if (poly.size() < 3) {
        return false;
    }
    double twice = 0;
    for (size_t i = 0; i < poly.size(); ++i) {
        const DrapeVertex& a = poly[i];
        const DrapeVertex& b = poly[(i + 1) % poly.size()];
        twice += a.p[0] * b.p[1] - b.p[0] * a.p[1];
    }
    return std::abs(twice) > 1e-9;
}

void emit(const DrapePolygon& poly, bool textured, GroundDrape::Mesh& mesh)
{
    const uint32_t first = uint32_t(mesh.positions.size());
    for (const DrapeVertex& v : poly) {
        mesh.positions.push_back(v.p);
        mesh.uvs.push_back(textured ? std::array<float, 2>{{float(v.uv[0]), float(v.uv[1])}}
                                    : std::array<float, 2>{{0.0f, 0.0f}});
    }
    // Convex: a fan from the first corner.
    for (uint32_t k = 1; k + 1 < poly.size(); ++k) {
        mesh.indices.insert(mesh.indices.end(), {first, first + k, first + k + 1});
    }
}

} // namespace

std::vector<GroundDrape::Mesh> GroundDrape::Cut(const std::vector<TinSurface::Point3>& corners,
                                                const std::vector<GroundTexture>& images)
{
    std::vector<DrapePolygon> open;
    open.reserve(corners.size() / 3);
    for (size_t i = 0; i + 2 < corners.size(); i += 3) {
        open.push_back({{corners[i], {0, 0}}, {corners[i + 1], {0, 0}}, {corners[i + 2], {0, 0}}});
    }
    std::vector<Mesh> meshes;
    // The top image first: what it covers is taken, the rest goes on to the images below.
    for (int t = int(images.size()) - 1; t >= 0 && !open.empty(); --t) {
        const GroundTexture& image = images[size_t(t)];
        const ymr::BBox2d& footprint = image.footprint();
        Mesh mesh;
        mesh.texture = t;
        std::vector<DrapePolygon> rest;
        // Cut a little beyond the footprint: the image's edges may bow between its corners.
        const double marginX = (footprint.max[0] - footprint.min[0]) * 0.01;
        const double marginY = (footprint.max[1] - footprint.min[1]) * 0.01;
        for (DrapePolygon& poly : open) {
            ymr::BBox2d box;
            for (const DrapeVertex& v : poly) {
                box.add(ymr::Vec<2, double>{{v.p[0], v.p[1]}});
            }
            if (box.min[0] > footprint.max[0] + marginX || box.max[0] < footprint.min[0] - marginX ||
                box.min[1] > footprint.max[1] + marginY || box.max[1] < footprint.min[1] - marginY) {
                rest.push_back(std::move(poly));
                continue;
            }
            bool mapped = true;
            bool allIn = true;
            for (DrapeVertex& v : poly) {
                mapped = mapped && image.uv(v.p[0], v.p[1], v.uv[0], v.uv[1]);
                allIn = allIn && v.uv[0] >= 0 && v.uv[0] <= 1 && v.uv[1] >= 0 && v.uv[1] <= 1;
            }
            if (!mapped) {
                rest.push_back(std::move(poly));
                continue;
            }
            if (allIn) {
                emit(poly, true, mesh);
                continue;
            }
            // Left of u = 0, right of u = 1, then between them below v = 0 and above v = 1: the
            // four parts off the image, and the part on it.
            const DrapePolygon middle = clipAt(clipAt(poly, 0, 0, false), 0, 1, true);
            const DrapePolygon inner = clipAt(clipAt(middle, 1, 0, false), 1, 1, true);
            for (DrapePolygon off : {clipAt(poly, 0, 0, true), clipAt(poly, 0, 1, false),
                                     clipAt(middle, 1, 0, true), clipAt(middle, 1, 1, false)}) {
                if (hasArea(off)) {
                    rest.push_back(std::move(off));
                }
            }
            if (hasArea(inner)) {
                emit(inner, true, mesh);
            }
        }
        open.swap(rest);
        if (!mesh.indices.empty()) {
            meshes.push_back(std::move(mesh));
        }
    }
    Mesh bare;
    for (const DrapePolygon& poly : open) {
        emit(poly, false, bare);
    }
    if (!bare.indices.empty()) {
        meshes.push_back(std::move(bare));
    }
    return meshes;
}

} // namespace kvo
