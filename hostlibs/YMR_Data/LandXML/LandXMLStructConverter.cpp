/*
 * Turns a pipe-network structure into a point and reports its dimensions through the reference
 * parameters. The centre is checked first, so a structure without one throws before any output
 * changes. The dynamic type of the body then selects the connector type and sizes, while the rim
 * and sump elevations give the height and the point's z. NaN stands for a value that was not
 * given, and none reaches the sizes, height or z.
 */
#include "YMR_Data/LandXML/LandXMLStructConverter.h"

#include <cmath>

namespace kvo {

namespace {
double orZero(double v)
{
    return std::isnan(v) ? 0.0 : v;
}
} // namespace

GeometryBufferPtr LandXMLStructConverter::Convert(const LX::Struct* s, double& sizeX, double& sizeY,
                                                  double& height, double& orientation,
                                                  PipeConnectorType& type)
{
    if (!s->center.valid()) {
        throw LX::Exception(s->center.ref.empty()
                                ? L"The structure '" + s->name + L"' has no centre point."
                                : L"The centre of the structure '" + s->name + L"' refers to the point '" +
                                      s->center.ref + L"', which the file does not define.");
    }
    // Cleared first because only round and rectangular bodies set sizes. A null body fails every
    // cast below, which leaves type as the caller passed it.
    sizeX = sizeY = 0.0;
    if (const auto* c = dynamic_cast<const LX::CircStruct*>(s->body.get())) {
        sizeX = sizeY = orZero(c->diameter);
        type = PipeConnectorType::Round;
    } else if (const auto* r = dynamic_cast<const LX::RectStruct*>(s->body.get())) {
        sizeX = orZero(r->length);
        sizeY = orZero(r->width);
        type = PipeConnectorType::Rectangular;
    } else if (dynamic_cast<const LX::InletStruct*>(s->body.get())) {
        type = PipeConnectorType::Inlet;
    } else if (dynamic_cast<const LX::OutletStruct*>(s->body.get())) {
        type = PipeConnectorType::Outlet;
    } else if (dynamic_cast<const LX::Connection*>(s->body.get())) {
        type = PipeConnectorType::Junction;
    }
    // A rim at 105.2 and a sump at 102.0 give 3.2. The sign is kept, so a sump above its rim gives
    // a negative height.
    height = std::isnan(s->elevRim) || std::isnan(s->elevSump) ? 0.0 : s->elevRim - s->elevSump;
    orientation = 0.0;
    double z = 0.0;
    // The first elevation given wins: with no sump, a centre at 101.5 and a rim at 103.0, z is
    // 101.5. With none given it stays 0.
    for (double candidate : {s->elevSump, s->center.z, s->elevRim}) {
        if (!std::isnan(candidate)) {
            z = candidate;
            break;
        }
    }
    auto point = std::make_shared<GeometryBuffer>();
    point->setType(GeometryBuffer::Type::Point, true);
    point->addPart({{s->center.x, s->center.y, z}});
    return point;
}

} // namespace kvo
