#pragma once
// The LandXML object model: the records that kvo::LandXMLParser fills from a file and the
// converters read. Plain data; the parser owns the document and shares its elements.
//
// Coordinates are x = easting, y = northing, z = elevation, in the file's linear unit (the file
// itself writes "northing easting elevation"). Body dimensions of structures and pipes are in
// the file's diameter unit. A number the file does not give is NaN.

#include "YMR_Core/Units.h"

#include <array>
#include <cmath>
#include <cstdint>
#include <exception>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace LX {

constexpr double NaN = std::numeric_limits<double>::quiet_NaN();

// What is wrong with an element of the file, said for the user.
class Exception : public std::exception
{
public:
    explicit Exception(std::wstring message);
    const std::wstring& message() const { return m_message; }
    // The message as UTF-8.
    const char* what() const noexcept override { return m_utf8.c_str(); }

private:
    std::wstring m_message;
    std::string m_utf8;
};

// The life-cycle state an element declares.
enum class State
{
    Unspecified,
    Existing,
    Proposed,
    Abandoned,
    Destroyed
};

// The base of every named element.
class Object
{
public:
    virtual ~Object() = default;
    std::wstring name;
    std::wstring desc;
    State state = State::Unspecified;
};

// A point given by coordinates, or by the name of a CgPoint (ref) that the parser resolves
// after reading the file; an unresolved reference keeps x and y NaN.
struct Point
{
    double x = NaN, y = NaN, z = NaN;
    std::wstring ref;
    bool valid() const { return !std::isnan(x) && !std::isnan(y); }
};

// The centre of a curved pipe, or of a structure.
using Center = Point;

enum class Rotation
{
    Clockwise,
    CounterClockwise
};

struct Line
{
    Point start, end;
};

// A circular arc from start to end about center, turning as rot says. A curve without a
// centre is placed by its PI (the intersection of its end tangents).
struct Curve
{
    Point start, end, center, pi;
    Rotation rot = Rotation::CounterClockwise;
    double radius = NaN;
};

// A transition whose curvature changes from 1/radiusStart to 1/radiusEnd along its length
// (an infinite radius is a straight tangent).
struct Spiral
{
    Point start, end, pi;
    Rotation rot = Rotation::CounterClockwise;
    double length = NaN;
    double radiusStart = std::numeric_limits<double>::infinity();
    double radiusEnd = std::numeric_limits<double>::infinity();
    std::wstring spiType; // empty: clothoid
};

// A polyline through its points.
struct IrregularLine
{
    std::vector<Point> points;
};

using Segment = std::variant<Line, Curve, Spiral, IrregularLine>;

// Connected plan geometry: the segments in the file's order.
class CoordGeom
{
public:
    std::vector<Segment> segments;
};

// A TIN surface: points with their ids, and faces naming three points each.
class Surface : public Object
{
public:
    // A face corner that names no point of the surface.
    static constexpr uint32_t NoPoint = std::numeric_limits<uint32_t>::max();
    // A face corner the file names by an id that no point has: (index into faces, the id).
    struct UnknownCorner
    {
        size_t face = 0;
        uint64_t id = 0;
    };

    std::wstring surfType; // "TIN" or "grid"; empty when not given
    std::vector<std::array<double, 3>> points;
    std::vector<uint64_t> pointIds;
    // Points that give only the name of a CgPoint: (index into points, name).
    std::vector<std::pair<size_t, std::wstring>> pointRefs;
    // Corners as indexes into points (the first point of an id counts), NoPoint for an id no
    // point has. Indexes rather than the file's ids halve the largest list of a surface.
    std::vector<std::array<uint32_t, 3>> faces;
    // The first corner, in file order, whose id no point has.
    std::optional<UnknownCorner> unknownCorner;
    // Indexes of the faces marked invisible.
    std::vector<size_t> hiddenFaces;
};

class Alignment : public Object
{
public:
    double length = NaN;
    double staStart = NaN;
    std::shared_ptr<CoordGeom> coordGeom; // null when the alignment has none
};

// A corridor: the alignments and surfaces it is built from. An absent list (attribute not
// given) differs from an empty one.
class Roadway : public Object
{
public:
    std::optional<std::vector<std::wstring>> alignmentRefs;
    std::optional<std::vector<std::wstring>> surfaceRefs;
};

class Parcel : public Object
{
public:
    // The child parcels; absent when the parcel has no "Parcels" element.
    std::optional<std::vector<std::shared_ptr<Parcel>>> parcels;
    std::shared_ptr<CoordGeom> coordGeom; // null when the parcel has none
};

// Bodies of structures.
class CircStruct : public Object
{
public:
    double diameter = NaN;
};
class RectStruct : public Object
{
public:
    double length = NaN, width = NaN;
};
class InletStruct : public Object
{
};
class OutletStruct : public Object
{
};
class Connection : public Object
{
};

// Where a pipe enters or leaves a structure.
struct Invert
{
    double elev = NaN;
    std::wstring flowDir; // "in" or "out"
    std::wstring refPipe;
};

class Struct : public Object
{
public:
    Center center;
    double elevRim = NaN, elevSump = NaN;
    std::shared_ptr<Object> body; // one of the body classes; null when none is given
    std::vector<Invert> inverts;
};

// Cross-sections of pipes.
class CircPipe : public Object
{
public:
    double diameter = NaN;
};
class EggPipe : public Object
{
public:
    double height = NaN, span = NaN;
};
class ElliPipe : public Object
{
public:
    double height = NaN, span = NaN;
};
class RectPipe : public Object
{
public:
    double height = NaN, width = NaN;
};
class Channel : public Object
{
public:
    double height = NaN, widthBottom = NaN, widthTop = NaN;
};

class Pipe : public Object
{
public:
    std::wstring refStart, refEnd;
    std::shared_ptr<Object> crossSection; // one of the cross-section classes; null when none
    std::shared_ptr<Center> center;       // the centre of a curved pipe; null for a straight one
};

// A CgPoint: a named point that other elements refer to.
struct CgPoint
{
    std::wstring name;
    Point point;
};

// Everything the parser read of one file, in the file's order.
class Document
{
public:
    kvo::Unit linearUnit = kvo::Unit::Meter;
    kvo::Unit diameterUnit = kvo::Unit::Meter;
    // The CoordinateSystem element's attributes; empty when not given.
    std::wstring epsgCode, ogcWktCode, csName;
    std::vector<CgPoint> cgPoints;
    std::vector<std::shared_ptr<Surface>> surfaces;
    std::vector<std::shared_ptr<Alignment>> alignments;
    std::vector<std::shared_ptr<Roadway>> roadways;
    std::vector<std::shared_ptr<Parcel>> parcels; // the top level; children hang below them
    std::vector<std::shared_ptr<Struct>> structs;
    std::vector<std::shared_ptr<Pipe>> pipes;
    // Data elements the import does not read, by element name, with how many the file holds:
    // survey points ("CgPoint", also those that others refer to), "CrossSect", "Profile",
    // "PlanFeature", "Monument" and top-level elements of other kinds. Descriptions of the file
    // (Project, Application, FeatureDictionary) are not counted.
    std::map<std::wstring, int64_t> unread;
};

} // namespace LX
