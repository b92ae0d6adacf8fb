#pragma once
// The shapes the generator makes of plain geometries: footprints extruded to a height, flat
// areas and ribbons along lines.

#include "YMR_SmartCity/IModelProcessor.h"

namespace kvo {

class MeshBuilder
{
public:
    using Mesh = GeneratedFeature::Mesh;

    // Each polygon: a floor-less prism from its ring heights (plus base) up by height: walls
    // for every ring, a roof over the outer ring (holes are walled, not cut from the roof).
    // A height of 0 or less gives the flat roof alone.
    static void extrude(const GeometryBuffer& polygons, double base, double height, std::vector<Mesh>& out);
    // Each polygon as a flat area over its outer ring, at its ring heights plus base.
    static void area(const GeometryBuffer& polygons, double base, std::vector<Mesh>& out);
    // Each line as a band of the width centred on it, at its heights plus base.
    static void ribbon(const GeometryBuffer& lines, double width, double base, std::vector<Mesh>& out);
    // Each line as a closed tube around it: a cross-section of width across and height up
    // (an ellipse of sides corners, or a rectangle with sides 4), at its heights plus base,
    // with end caps. Nothing when width or height is not positive.
    static void tube(const GeometryBuffer& lines, double width, double height, int sides, double base,
                     std::vector<Mesh>& out);
    // A closed upright body at each point: a footprint of length along the direction turned by
    // degrees (counter-clockwise from the x axis) and width across it, an ellipse of sides
    // corners or a rectangle with sides 4, from the point's height plus base up by height (the
    // flat footprint when height is not positive). Nothing when length or width is not positive.
    static void column(const GeometryBuffer& points, double length, double width, double height,
                       double degrees, int sides, double base, std::vector<Mesh>& out);
    // The two edges of the band of ribbon, as a 2D line geometry.
    static GeometryBuffer ribbonEdges(const GeometryBuffer& lines, double width);

    // Triangles of a simple ring (ear clipping); indexes into the ring without its closing point.
    static std::vector<uint32_t> triangulate(const std::vector<GeometryBuffer::Point>& ring);
};

} // namespace kvo
