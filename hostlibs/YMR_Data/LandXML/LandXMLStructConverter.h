#pragma once
// Turns a pipe-network structure (manhole, inlet, outlet, junction) into a 3D point at the
// bottom of its plan centre, with the sizes of its body and its height.

#include "YMR_Core/GeometryBuffer.h"
#include "YMR_Data/LandXML/LandXMLObjects.h"
#include "YMR_Data/PipeConnector.h"

namespace kvo {

class LandXMLStructConverter
{
public:
    // The point (x, y of the centre; z of the sump, else of the centre, else of the rim).
    // sizeX and sizeY: diameter of a round body, length and width of a rectangular one, 0 for
    // others (diameter unit); height: rim minus sump, 0 unless both are given (linear unit);
    // orientation: 0 degrees, the format gives none; type: the body's kind, unchanged when the
    // structure has no body. Throws LX::Exception when the structure has no centre point.
    static GeometryBufferPtr Convert(const LX::Struct* structure, double& sizeX, double& sizeY,
                                     double& height, double& orientation, PipeConnectorType& type);
};

} // namespace kvo
