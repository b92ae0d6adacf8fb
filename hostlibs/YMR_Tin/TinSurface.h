#pragma once
// A terrain surface as a constrained Delaunay triangulation in plan (x, y) with heights at
// its points. Lines added to it are break lines: no triangle edge crosses them. The surface
// lives in a file (TinFile.h): it is written by Save and, when it was changed, when the last
// owner releases it. A surface opened or made from a mesh is triangulated when a caller first
// needs its triangles; a mesh that covers one simple outline without overlap answers its box
// and counts before that.
//
// Triangles are numbered 0 .. TriangleCount() - 1; the numbers hold until the next change of
// points or lines. A hidden triangle stays in the surface (and is counted) but takes no part
// in heights, volumes, common triangles or the border.

#include "YMR_Core/BBox.h"
#include "YMR_Core/GeometryBuffer.h"

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace kvo {

struct TinData;

class TinSurface
{
public:
    using Point3 = ymr::Vec<3, double>;

    // A source of a ready-made triangulation (points, then triangles by point index).
    class IImportTin
    {
    public:
        virtual ~IImportTin() = default;
        virtual int32_t pointCount() = 0;
        // The next point and its code (the code is not kept); false ends the reading.
        virtual bool nextPoint(Point3& point, int32_t& code) = 0;
        virtual int32_t triangleCount() = 0;
        // The next triangle: values 0-2 are its corners' point indexes (0-based), 3-5 its
        // neighbours (not used); visible false hides it. False ends the reading.
        virtual bool nextTriangle(int32_t values[6], bool& visible) = 0;
    };

    // A new, empty surface whose file is written at once. With overwrite false an existing
    // file is left alone and nothing is made. Empty pointer when the file cannot be written.
    static std::shared_ptr<TinSurface> CreateEmpty(const std::wstring& path, bool overwrite);
    // The surface of a file; empty pointer (and an ERROR line) when the file is missing or not
    // a valid TIN file. A read-only surface is never written back.
    static std::shared_ptr<TinSurface> Open(const std::wstring& path, bool readOnly);
    // The visible triangles of a file, three corners each (counter-clockwise), appended to
    // corners: those the surface of Open lists as visible, in an order of their own. A file that
    // holds a mesh as meshes are written (its break lines the edges of its triangles, its own
    // outline) gives them without the triangulation. False, with an ERROR line, as Open.
    static bool ReadVisibleTriangles(const std::wstring& path, std::vector<Point3>& corners);
    // A surface made of the given triangles, three corners each, written to path. Empty
    // pointer when there is no triangle, the count is not a multiple of 3, or writing fails.
    // With an empty path (here and in CreateFromMesh) the surface lives in memory only: it is
    // never written, and Save fails.
    static std::shared_ptr<TinSurface> CreateFromTriangles(const std::vector<Point3>& corners,
                                                           const std::wstring& path);
    // A surface that is the given mesh: triangles name their corners by index into points, their
    // edges become break lines and the mesh keeps its own outline; hidden lists the triangles
    // (by their index in triangles) to hide. Written to path. Built for large meshes: the points
    // go in spatially sorted, and points and triangles are consumed (released before the file
    // is written). Empty pointer, with the reason in error when given, when there is no
    // triangle, a corner index is out of range, or writing fails.
    static std::shared_ptr<TinSurface> CreateFromMesh(std::vector<Point3>&& points,
                                                      std::vector<std::array<uint32_t, 3>>&& triangles,
                                                      const std::vector<size_t>& hidden,
                                                      const std::wstring& path,
                                                      std::wstring* error = nullptr);

    ~TinSurface();
    TinSurface(const TinSurface&) = delete;
    TinSurface& operator=(const TinSurface&) = delete;

    const std::wstring& path() const;
    // Writes the file; false when it cannot be written or the surface is read-only.
    bool Save();

    // Adds the triangles of source (kept as they are, their edges become break lines).
    // False when the source breaks off or names a point it did not give.
    bool importTin(IImportTin& source);
    // Adds the points of every part of a line (or any) geometry with the heights they carry (a
    // point at the plan position of an earlier one keeps the earlier height);
    // the segments become break lines. False when the geometry has no point.
    bool Add3dPolyline(const GeometryBuffer& geometry);
    // Adds every part of geometry as a break line. A 3D geometry keeps its heights; a 2D one
    // takes the surface's height at each point, and where it leaves the surface it is cut at the
    // surface's edge (its stretches off the surface are left out).
    bool AddBreakline(const GeometryBuffer& geometry);

    // Gives every point inside polygon or on its border (in plan) the height z, so that a
    // polygon added as a break line before becomes a flat pad. Returns how many points moved.
    int64_t SetHeightInside(const GeometryBuffer& polygon, double z);

    int64_t PointCount() const;
    int64_t TriangleCount() const;
    bool GetTriangle(int64_t index, Point3& a, Point3& b, Point3& c) const;
    bool HideTriangle(int64_t index);
    bool IsTriangleHidden(int64_t index) const;
    // Height of the visible surface at (x, y); false off the surface.
    bool HeightAt(double x, double y, double& z) const;
    // 3D box of all points; the empty box when there is none.
    ymr::BBox3d GetBBox() const;
    // Outline of the visible triangles: a 3D polygon (or multi polygon), outer rings
    // counter-clockwise with their holes; an empty geometry when nothing is visible.
    GeometryBuffer GetBorder() const;

    // Volumes between this surface and base where both are visible, in cubic units of the
    // coordinates: cut where this surface lies below base, fill where it lies above,
    // net = fill - cut. False when the two surfaces have no common area. common, when given,
    // receives the plan area where both are visible.
    bool Volume(const TinSurface& base, double& cut, double& fill, double& net,
                double* common = nullptr) const;
    // Hides the visible triangles whose three corners are those of a visible triangle of
    // other; returns how many.
    int64_t DeleteCommonTriangles(const TinSurface& other);

private:
    struct Impl;
    explicit TinSurface(std::unique_ptr<Impl> impl);
    static std::shared_ptr<TinSurface> fromFile(const std::wstring& path, TinData&& data, bool readOnly);
    std::unique_ptr<Impl> d;
};

using TinSurfacePtr = std::shared_ptr<TinSurface>;

} // namespace kvo
