#pragma once
// Turns a pipe into its 3D flow line between the two structures it joins.

#include "YMR_Core/BBox.h"
#include "YMR_Core/GeometryBuffer.h"
#include "YMR_Data/LandXML/LandXMLObjects.h"

namespace kvo {

class LandXMLPipeConverter
{
public:
    using Point3 = ymr::Vec<3, double>;

    // start and end: where the pipe meets its structures (plan centre, invert height);
    // startValue and endValue: how far from those points the pipe leaves the structures' walls
    // (the ends are moved that far inwards in plan while the pipe is long enough). A straight
    // pipe is one segment; a pipe with a centre follows the shorter arc about it, in chords
    // turning by at most 2 degrees. Heights vary evenly along the pipe. Throws LX::Exception
    // for a pipe of zero plan length or a centre the ends are not equally far from.
    static GeometryBufferPtr Convert(const Point3& start, const Point3& end, const LX::Center* center,
                                     double startValue, double endValue);
};

} // namespace kvo
