/*
 * Passes the points and triangles of a stored surface to a TIN import one at a time, straight from
 * the surface's own read position, so each can be fetched once per begun read.
 */
#include "core_api/Import/ModelExchange/QmxTinSurfaceReader.h"

#include "QMX/TinSurface.h"

namespace kvo::api {

QmxTinSurfaceReader::QmxTinSurfaceReader(qmx::TinSurface& surface, const kvo::GeoTransform* transform)
    : m_surface(surface), m_transform(transform)
{
}

int32_t QmxTinSurfaceReader::pointCount()
{
    return m_surface.GetNumPoints();
}

bool QmxTinSurfaceReader::nextPoint(kvo::TinSurface::Point3& point, int32_t& code)
{
    qmx::TinSurface::Point p;
    // At the end of the points, the caller's point and code stay untouched.
    if (!m_surface.NextPoint(p)) {
        return false;
    }
    if (m_transform) {
        // Changes the local copy in place; without a transformation the stored coordinates pass
        // through.
        m_transform->apply(p.x, p.y, p.z);
    }
    point = kvo::TinSurface::Point3{{p.x, p.y, p.z}};
    code = p.code;
    return true;
}

int32_t QmxTinSurfaceReader::triangleCount()
{
    return m_surface.GetNumTriangles();
}

bool QmxTinSurfaceReader::nextTriangle(int32_t values[6], bool& visible)
{
    qmx::TinSurface::Triangle t;
    if (!m_surface.NextTriangle(t)) {
        return false;
    }
    for (int i = 0; i < 6; ++i) {
        values[i] = t.values[i];
    }
    // Only flag 0 is visible; a flag of 1 or 2, say, gives false.
    visible = t.flag == 0;
    return true;
}

} // namespace kvo::api
