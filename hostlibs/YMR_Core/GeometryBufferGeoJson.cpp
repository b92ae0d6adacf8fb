// The GeoJSON form of a geometry buffer.

#include "YMR_Core/Dom.h"
#include "YMR_Core/GeometryBuffer.h"

#include <map>

namespace kvo {

namespace {

Dom position(const GeometryBuffer::Point& p, bool is3d)
{
    Dom a(Dom::Array);
    a.append(Dom(p.x));
    a.append(Dom(p.y));
    if (is3d) {
        a.append(Dom(p.z));
    }
    return a;
}

Dom line(const std::vector<GeometryBuffer::Point>& points, bool is3d)
{
    Dom a(Dom::Array);
    for (const auto& p : points) {
        a.append(position(p, is3d));
    }
    return a;
}

} // namespace

Dom GeometryBuffer::ToGeoJson() const
{
    Dom coords(Dom::Array);
    const wchar_t* type = L"Point";
    switch (m_type) {
    case Type::Point:
        type = L"Point";
        // An empty point gives an empty array, since a position needs numbers.
        coords = m_parts.empty() || m_parts[0].empty() ? Dom(Dom::Array) : position(m_parts[0][0], m_is3d);
        break;
    case Type::MultiPoint:
        type = L"MultiPoint";
        // Each point becomes one position directly in the coordinates, so how the points are
        // spread over the parts does not show.
        for (const auto& part : m_parts) {
            for (const auto& p : part) {
                coords.append(position(p, m_is3d));
            }
        }
        break;
    case Type::LineString:
        type = L"LineString";
        coords = m_parts.empty() ? Dom(Dom::Array) : line(m_parts[0], m_is3d);
        break;
    // Both have the same form, an array of point lists, and differ in the type name alone.
    case Type::MultiLineString:
    case Type::Polygon:
        type = m_type == Type::Polygon ? L"Polygon" : L"MultiLineString";
        for (const auto& part : m_parts) {
            coords.append(line(part, m_is3d));
        }
        break;
    case Type::MultiPolygon: {
        type = L"MultiPolygon";
        // Maps a group number to the index of its polygon in the coordinates, since group numbers
        // may have gaps: groups 0, 0, 2 give polygons 0 and 1.
        std::map<int, size_t> polygonOf;
        for (size_t i = 0; i < m_parts.size(); ++i) {
            const int group = i < m_partGroups.size() ? m_partGroups[i] : 0;
            if (!polygonOf.count(group)) {
                // The size is taken before the append, so it is the index of the array added next.
                polygonOf[group] = coords.size();
                coords.append(Dom(Dom::Array));
            }
            // Rings are added in part order, so the outer ring stays first in its polygon.
            coords[polygonOf[group]].append(line(m_parts[i], m_is3d));
        }
        break;
    }
    }
    Dom out(Dom::Object);
    out[L"type"] = Dom(type);
    out[L"coordinates"] = coords;
    return out;
}

} // namespace kvo
