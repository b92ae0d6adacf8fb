#pragma once
// Feeds a terrain surface of a model exchange file's TIN storage to a TIN: its points, each
// moved by an optional transformation, then its triangles. Reading must have been begun on
// the surface (BeginReadPoints, BeginReadTriangles). Neither the surface nor the
// transformation is owned. Not exported.

#include "YMR_Generator/GeoTransform.h"
#include "YMR_Tin/TinSurface.h"

namespace qmx {
class TinSurface;
} // namespace qmx

namespace kvo::api {

class QmxTinSurfaceReader : public kvo::TinSurface::IImportTin
{
public:
    QmxTinSurfaceReader(qmx::TinSurface& surface, const kvo::GeoTransform* transform);

    int32_t pointCount() override;
    bool nextPoint(kvo::TinSurface::Point3& point, int32_t& code) override;
    int32_t triangleCount() override;
    bool nextTriangle(int32_t values[6], bool& visible) override;

private:
    qmx::TinSurface& m_surface;
    const kvo::GeoTransform* m_transform;
};

} // namespace kvo::api
