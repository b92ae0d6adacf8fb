#pragma once
// Turns the plan geometry of an alignment or a parcel (lines, circular curves, spirals and
// irregular lines) into one 2D line string in the file's coordinates.
//
// Tolerance: arcs and spirals become chords each of which turns the direction of travel by at
// most maxTurnDegrees. A circular arc of radius R then strays at most R * (1 - cos(angle / 2))
// from its chords: with 1 degree, 0.004 % of the radius (4 cm on a 1000 m curve). Spirals are
// clothoids fitted between their start and end points (other spiral types of the format are
// drawn as clothoids too; over a transition they differ by centimetres).
//
// Failures throw LX::Exception saying what is wrong: a point that is missing or refers to an
// unknown CgPoint, a curve whose ends are not equally far from its centre, a spiral whose length
// does not fit its ends, a geometry of zero length.

#include "YMR_Core/GeometryBuffer.h"
#include "YMR_Data/LandXML/LandXMLObjects.h"

#include <memory>

namespace kvo {

class LandXMLAlignmentConverter
{
public:
    explicit LandXMLAlignmentConverter(double maxTurnDegrees);

    // The alignment's centre line; throws when it has no geometry or its length is zero.
    GeometryBufferPtr convert(const LX::Alignment* alignment) const;
    // The segments joined in order (a segment that starts where the last ended adds no point).
    GeometryBufferPtr convert(const LX::CoordGeom* geometry) const;

private:
    double m_maxTurn; // radians
};

} // namespace kvo
