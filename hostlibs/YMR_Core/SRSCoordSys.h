#pragma once
// A coordinate system of the host, backed by PROJ. Made from the maker's codes ("LL84",
// "XY-M", "UTM84-32N", ...; a table maps them to PROJ definitions), from an authority code of
// PROJ's database ("EPSG:27700", "ESRI:102003", "IGNF:LAMB93"), or from WKT. Objects are immutable and
// shared; each holds its own PROJ context behind a lock, so one object may be used from several threads.

#include "YMR_Core/BBox.h"
#include "YMR_Core/Units.h"

#include <memory>
#include <string>

namespace kvo {

class SRSCoordSys
{
public:
    // A coordinate system from a maker's code, an authority code or a WKT text (any version
    // PROJ reads); empty when the text is not recognised. Codes are case-insensitive. A compound
    // code joins a horizontal system and a vertical one with "+" ("EPSG:25832+5783", the second
    // part's authority the first's unless named). why, when given, says why a text gives none.
    static std::shared_ptr<SRSCoordSys> Create(const std::wstring& codeOrWkt, std::wstring* why = nullptr);

    virtual ~SRSCoordSys();
    // The maker's code when the system matches one of the table ("LL84", "UTM84-32N",
    // "XY-M"), also when it was made from WKT or an authority code; else the authority code
    // ("EPSG:27700") it was made from, or that PROJ identifies a WKT text with when confident
    // of a single one; else the empty text.
    virtual std::wstring GetCode() const = 0;
    // WKT (WKT1 as GDAL writes it, one line) of the system; Create reads it back to an equal
    // system. Arbitrary "XY-*" systems give a LOCAL_CS.
    virtual std::wstring GetWkt() const = 0;
    // A text PROJ reads back to exactly this system (the authority code when there is one, else
    // WKT2); for transforms.
    virtual std::wstring GetProjDefinition() const = 0;
    // True for geographic (longitude, latitude) systems.
    virtual bool IsGeodetic() const = 0;
    bool IsGeographic() const { return IsGeodetic(); }
    // True for the arbitrary (non-georeferenced) "XY-*" systems.
    virtual bool IsArbitrary() const = 0;
    // True when both describe the same system (PROJ's equivalence; the axis order of
    // geographic systems is not compared).
    virtual bool IsSame(const SRSCoordSys& other) const = 0;
    // Unit of the horizontal axes (Degree for geographic systems); Unknown when not in Units.h.
    virtual Unit GetUOM() const = 0;
    // Unit of heights: the vertical part's of a compound system, the third axis's of a 3D one;
    // else metres for geographic systems and the horizontal unit for the others.
    virtual Unit GetHeightUOM() const = 0;
    // True when heights have an axis of their own (a compound system's vertical part, a 3D
    // system's third axis), whose unit GetHeightUOM gives; false when that unit is assumed.
    virtual bool HasHeightAxis() const = 0;
    // Base units per axis unit: metres for lengths, radians for angles (PROJ's factor).
    virtual double GetUnitScale() const = 0;
    // The plan box, in this system's coordinates, in which the system is valid; the whole
    // plane (infinite bounds) for arbitrary systems and systems without an area of use.
    virtual ymr::BBox2d GetBoundary() const = 0;
    // The WGS 84 UTM zone that best fits a box given in this system (zone of the box's
    // centre); empty for arbitrary systems, empty boxes and boxes that do not transform.
    virtual std::shared_ptr<SRSCoordSys> GetBestFittingUTM84Projection(const ymr::BBox2d& box) const = 0;
};

using SRSCoordSysPtr = std::shared_ptr<SRSCoordSys>;

// The maker's code ("UTM84-32N") of the WGS 84 UTM zone holding the centre of a longitude,
// latitude box in degrees; empty for an empty box or a centre outside -180..180, -90..90.
std::wstring BestFittingUtm84Code(const ymr::BBox2d& lonLatBox);

} // namespace kvo
