/*
 * Builds a TIN from a parsed surface in a fixed order: refuse unsuitable surfaces, copy the
 * points, fill in those given by reference, transform them all, then copy the faces and create the
 * TIN at the given path. Every refusal is thrown before CreateFromMesh is called, so a refused
 * surface never gets that far. The parsed surface is only read, and the referenced points come
 * from the map handed to the constructor.
 */
#include "YMR_Data/LandXML/LandXMLSurfaceConverter.h"

#include "YMR_Core/HugePages.h"

#include <QString>

#include <cmath>

namespace kvo {

LandXMLSurfaceConverter::LandXMLSurfaceConverter(const LandXMLParser::PointMap& pointRefs)
    : m_pointRefs(pointRefs)
{
}

TinSurfacePtr LandXMLSurfaceConverter::convert(const LX::Surface* surface, const GeoTransform* tf,
                                               const std::wstring& path) const
{
    const std::wstring& name = surface->name;
    // Only the type "grid", in whatever case, is refused here. An empty or other type goes on and
    // is judged by its faces and points.
    if (QString::fromStdWString(surface->surfType).compare(QLatin1String("grid"), Qt::CaseInsensitive) == 0) {
        throw LX::Exception(L"The surface '" + name + L"' is a grid surface; only TIN surfaces are read.");
    }
    if (surface->faces.empty()) {
        throw LX::Exception(L"The surface '" + name + L"' has no faces.");
    }
    // Keeps every point index below NoPoint, so no real point can be mistaken for that value.
    if (surface->points.size() >= LX::Surface::NoPoint) {
        throw LX::Exception(L"The surface '" + name + L"' has more points than a TIN can hold.");
    }
    // The surface stays with the parser (a corridor may import it again): the TIN gets copies.
    std::vector<TinSurface::Point3> points;
    ReserveHuge(points, surface->points.size());
    for (const auto& p : surface->points) {
        points.push_back(TinSurface::Point3{{p[0], p[1], p[2]}});
    }
    // Each entry overwrites the point at its index, which must lie within the points copied above.
    // This has to come before the transformation, since the referenced coordinates are also the
    // file's own.
    for (const auto& [index, ref] : surface->pointRefs) {
        const auto it = m_pointRefs.find(ref);
        if (it == m_pointRefs.end() || std::isnan(it->second[2])) {
            throw LX::Exception(L"The surface '" + name + L"' refers to the point '" + ref +
                                (it == m_pointRefs.end() ? L"', which the file does not define."
                                                         : L"', which has no height."));
        }
        points[index] = it->second;
    }
    if (tf) {
        for (auto& p : points) {
            if (!tf->apply(p[0], p[1], p[2])) {
                throw LX::Exception(L"A point of the surface '" + name +
                                    L"' cannot be carried into the model's coordinate system.");
            }
        }
    }

    // The face index counts from 0 and the message from 1, so index 0 is reported as face 1. A bad
    // point reference or a failed transformation is reported ahead of this.
    if (const auto& unknown = surface->unknownCorner) {
        throw LX::Exception(L"Face " + std::to_wstring(unknown->face + 1) + L" of the surface '" + name +
                            L"' names the point " + std::to_wstring(unknown->id) +
                            L", which the surface does not define.");
    }
    std::vector<std::array<uint32_t, 3>> triangles;
    ReserveHuge(triangles, surface->faces.size());
    // Faces keep their order and number, and hiddenFaces is passed on unchanged beside them.
    triangles.assign(surface->faces.begin(), surface->faces.end());
    return TinSurface::CreateFromMesh(std::move(points), std::move(triangles), surface->hiddenFaces, path);
}

} // namespace kvo
