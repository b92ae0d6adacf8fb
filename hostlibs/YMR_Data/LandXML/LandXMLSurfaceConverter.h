#pragma once
// Turns a LandXML TIN surface into a TIN file: the surface's own triangles, every point carried
// into the target coordinates first.

#include "YMR_Data/LandXML/LandXMLObjects.h"
#include "YMR_Data/LandXML/LandXMLParser.h"
#include "YMR_Generator/GeoTransform.h"
#include "YMR_Tin/TinSurface.h"

#include <string>

namespace kvo {

class LandXMLSurfaceConverter
{
public:
    // pointRefs: the CgPoints that surface points may name instead of giving coordinates. Kept
    // by reference; it must outlive the converter.
    explicit LandXMLSurfaceConverter(const LandXMLParser::PointMap& pointRefs);

    // Builds the TIN of the surface with each point carried through tf (null: kept as in the
    // file) and writes it to path. Empty pointer when the file cannot be written. Throws
    // LX::Exception when the surface is no usable TIN: a grid surface, no face, a face that
    // names a point the surface does not define, a point naming an unknown CgPoint or one
    // without height, a point tf cannot carry.
    TinSurfacePtr convert(const LX::Surface* surface, const GeoTransform* tf, const std::wstring& path) const;

private:
    const LandXMLParser::PointMap& m_pointRefs;
};

} // namespace kvo
