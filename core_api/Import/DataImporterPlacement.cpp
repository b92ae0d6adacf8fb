// Placement of an import: the transformation from source coordinates into model coordinates.

#include "core_api/Import/DataImportConfig.h"
#include "core_api/Import/DataImporter.h"
#include "core_api/Import/HeightUnits.h"

#include "YMR_Core/SRSTransform.h"
#include "YMR_Generator/MatrixTransform.h"

namespace kvo::api {

namespace {
constexpr double kDegreesToRadians = 0.017453292519943295;
using M = kvo::MatrixTransform;

// How a message names a coordinate system: its code, else the start of its WKT.
std::wstring nameOf(const std::shared_ptr<kvo::SRSCoordSys>& cs)
{
    const std::wstring code = cs->GetCode();
    if (!code.empty()) {
        return code;
    }
    const std::wstring wkt = cs->GetWkt();
    return wkt.size() > 80 ? wkt.substr(0, 77) + L"..." : wkt;
}

} // namespace

bool DataImporter::addChangeOfSystem(const kvo::CompositeTransformPtr& tf,
                                     const std::shared_ptr<kvo::SRSCoordSys>& from,
                                     const std::shared_ptr<kvo::SRSCoordSys>& to) const
{
    if (!from || !to) {
        return true; // a model without a coordinate system takes the coordinates as they are
    }
    if (const auto change = kvo::SRSTransform::Create(from, to)) {
        tf->add(change);
        // Heights in US feet stay numbers of US feet through PROJ unless both systems have a
        // height axis: they are carried into the target's height unit here.
        const double heights = HeightFactorBetween(*from, *to);
        if (heights != 1.0) {
            tf->add(std::make_shared<M>(M::Scaling(1.0, 1.0, heights)));
        }
        return true;
    }
    // Writing the source's own numbers into the model would place the objects anywhere.
    fail(L"There is no transformation from the coordinate system " + nameOf(from) +
         L" into the model's coordinate system " + nameOf(to) + L".");
    return false;
}

bool DataImporter::getTfs(const std::shared_ptr<kvo::SRSCoordSys>& target,
                          const kvo::CompositeTransformPtr& tf,
                          const kvo::CompositeTransformPtr& placementTf) const
{
    const auto& src = config->srcCS();
    const auto& pos = config->posCS();
    if (!src) {
        return false;
    }
    const auto& offset = config->offset;
    const auto& scaling = config->scaling;

    if (!src->IsArbitrary()) {
        // Geo-referenced: only a height offset and height scaling are placed.
        if (scaling[2] != 1.0 || offset[0] != 0.0 || offset[1] != 0.0 || offset[2] != 0.0) {
            const M::Matrix m = M::Multiply(M::Translation(offset[0], offset[1], offset[2]),
                                            M::Scaling(1.0, 1.0, scaling[2]));
            placementTf->add(std::make_shared<M>(m));
        }
        tf->add(std::static_pointer_cast<kvo::GeoTransform>(placementTf));
        return addChangeOfSystem(tf, src, target);
    }

    // A model in local coordinates, placed by the configuration.
    if (!pos) {
        fail(L"The source is in a local coordinate system and has no position coordinate system.");
        return false;
    }
    double px = config->position[0], py = config->position[1];
    double pz = heightsFixed ? config->position[2] : 0.0;
    std::shared_ptr<kvo::SRSCoordSys> placeCS = pos;
    if (pos->IsGeographic()) {
        ymr::BBox2d point;
        point.add(ymr::Vec<2, double>{{px, py}});
        placeCS = pos->GetBestFittingUTM84Projection(point);
        if (!placeCS) {
            fail(L"The position lies in no UTM zone of its coordinate system " + nameOf(pos) + L".");
            return false;
        }
        if (const auto toUtm = kvo::SRSTransform::Create(pos, placeCS)) {
            toUtm->Transform(px, py, pz);
        }
    }

    double ax = 0.0, ay = 0.0, az = 0.0;
    if (config->anchorType != 0) {
        const ymr::BBox3d extent = srcExtent();
        if (extent.isEmpty()) {
            fail(L"The source has no extent to anchor the placement at (is it empty?).");
            return false;
        }
        const double cx = (extent.min[0] + extent.max[0]) * 0.5;
        const double cy = (extent.min[1] + extent.max[1]) * 0.5;
        switch (config->anchorType) {
        case 1:
            ax = cx, ay = cy, az = extent.min[2];
            break;
        case 2:
            ax = cx, ay = cy, az = (extent.min[2] + extent.max[2]) * 0.5;
            break;
        case 3:
            ax = extent.min[0], ay = extent.min[1], az = extent.min[2];
            break;
        default:
            break;
        }
    }

    // Source units into the placement system's, plane and heights apart: a model in metres placed
    // in a system in US feet takes 3937/1200 units a metre (placeCS is projected or arbitrary).
    const double u = src->GetUnitScale() / placeCS->GetUnitScale();
    const double uz = MetresPerHeightUnit(*src) / MetresPerHeightUnit(*placeCS);
    const double theta = config->rotation[2] * kDegreesToRadians;
    M::Matrix m = M::Translation(-ax, -ay, -az);
    m = M::Multiply(m, M::Scaling(u * scaling[0], u * scaling[1], uz * scaling[2]));
    m = M::Multiply(m, M::RotationZ(theta));
    m = M::Multiply(m, M::Translation(px + offset[0], py + offset[1], pz + offset[2]));
    placementTf->add(std::make_shared<M>(m));
    tf->add(std::static_pointer_cast<kvo::GeoTransform>(placementTf));
    return addChangeOfSystem(tf, placeCS, target);
}

} // namespace kvo::api
