#pragma once
// Geometry in memory: points, line strings or polygons (rings), 2D or 3D, with WKB, WKT and
// GeoJSON forms. The model database stores geometries as WKB.

#include "YMR_Core/BBox.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace kvo {

class Dom;

class GeometryBuffer
{
public:
    enum class Type
    {
        Point,
        LineString,
        Polygon,
        MultiPoint,
        MultiLineString,
        MultiPolygon
    };

    GeometryBuffer() = default;
    // The closed rectangle of a 2D box as one polygon (counter-clockwise from the minimum).
    static std::shared_ptr<GeometryBuffer> FromBBox(const ymr::BBox2d& box);
    // Parses WKB (ISO or extended, 2D or 3D); empty pointer when the bytes are not WKB.
    static std::shared_ptr<GeometryBuffer> FromWkb(const std::vector<uint8_t>& wkb);
    // Why bytes are no geometry that FromWkb gives.
    enum class WkbFault
    {
        None,       // FromWkb reads them
        NotWkb,     // no WKB header: the byte order mark or the type code is not WKB's
        Collection, // a geometry collection (its members may be of several kinds)
        OtherType,  // a type of WKB that this class does not hold (curves, surfaces, triangles)
        Broken,     // a type it holds, but the rest is cut short or too long, has a point that is
                    // not finite, or a member of another type
    };
    // The fault of bytes that FromWkb refuses (read again: for the message of a refusal).
    static WkbFault FaultOfWkb(const std::vector<uint8_t>& wkb);
    // Parses WKT; empty pointer on a syntax error.
    static std::shared_ptr<GeometryBuffer> FromWkt(const std::wstring& wkt);

    Type type() const { return m_type; }
    bool is3d() const { return m_is3d; }
    // Polygon or multi-polygon: the parts are rings.
    bool isPolygonal() const { return m_type == Type::Polygon || m_type == Type::MultiPolygon; }
    // Parts: each part is a list of points; a polygon's parts are its rings, outer ring first.
    // partGroup(i) tells which polygon (or line) of a multi-geometry part i belongs to.
    struct Point
    {
        double x = 0, y = 0, z = 0;
    };
    const std::vector<std::vector<Point>>& parts() const { return m_parts; }
    const std::vector<int>& partGroups() const { return m_partGroups; }
    void addPart(std::vector<Point> points, int group = 0);
    // Reverses the order of the points of part i in place (nothing when out of range).
    void ReversePart(size_t i);
    void setType(Type type, bool is3d)
    {
        m_type = type;
        m_is3d = is3d;
    }

    ymr::BBox2d GetBBox2d() const;
    // Orients the rings of polygons: outer rings counter-clockwise and holes clockwise when
    // ccwOuter is true, the other way round when false. Other types are left alone.
    void OrientPolygons(bool ccwOuter);
    // True when (x, y) lies inside a polygon of this geometry or on its border, outside its
    // holes (even-odd over the rings of each polygon). False for geometries without area.
    bool PointInPolygon(double x, double y) const;
    ymr::BBox3d GetBBox3d() const;
    std::vector<uint8_t> ToWkb() const;
    std::wstring ToWkt() const;
    // A GeoJSON geometry object: "type" and "coordinates" (positions of two numbers, three when
    // 3D). The rings of a multi-polygon are grouped into polygons by their part group. An empty
    // point has empty coordinates.
    Dom ToGeoJson() const;

    bool operator==(const GeometryBuffer& other) const;

private:
    Type m_type = Type::Point;
    bool m_is3d = false;
    std::vector<std::vector<Point>> m_parts;
    std::vector<int> m_partGroups;
};

using GeometryBufferPtr = std::shared_ptr<GeometryBuffer>;

} // namespace kvo
