/*
 * Turns the plan geometry of a LandXML alignment into one line string with all heights 0. The
 * segments are walked in file order and append to a single point list, with curves and spirals cut
 * into short chords by the permitted turn. Points that repeat the previous one are dropped, which
 * joins segments that share an end. Missing or contradictory numbers throw LX::Exception, so a
 * caller gets a whole line or none.
 */
#include "YMR_Data/LandXML/LandXMLAlignmentConverter.h"

#include "YMR_Core/Units.h"
#include "YMR_Data/LandXML/Clothoid.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace kvo {

namespace {

// Ends and centres may be rounded to the file's precision; beyond this share of the radius
// (or of the spiral's length) the element's numbers contradict each other.
constexpr double kFitTolerance = 0.01;
constexpr size_t kMaxPointsPerSegment = 100000;

using Points = std::vector<GeometryBuffer::Point>;

GeometryBuffer::Point at(const LX::Point& p, const wchar_t* what)
{
    // Tells a reference that leads nowhere from a point that was not given at all, so that the
    // message can name the reference.
    if (!p.valid()) {
        if (!p.ref.empty()) {
            throw LX::Exception(std::wstring(what) + L" refers to the point '" + p.ref +
                                L"', which the file does not define.");
        }
        throw LX::Exception(std::wstring(what) + L" is missing.");
    }
    return {p.x, p.y, 0.0};
}

double distance(const GeometryBuffer::Point& a, const GeometryBuffer::Point& b)
{
    return std::hypot(b.x - a.x, b.y - a.y);
}

void append(Points& out, const GeometryBuffer::Point& p)
{
    // Compares with the last point only, so a line may still return to an earlier point.
    if (out.empty() || distance(out.back(), p) > 1e-9) {
        out.push_back(p);
    }
}

// The centre of a curve given by its ends and PI: where the normals of the two tangents meet.
GeometryBuffer::Point centreFromPi(const GeometryBuffer::Point& s, const GeometryBuffer::Point& pi,
                                   const GeometryBuffer::Point& e)
{
    // s + t * n1 = e + u * n2 with n1 normal to (pi - s), n2 normal to (e - pi).
    const double n1x = -(pi.y - s.y), n1y = pi.x - s.x;
    const double n2x = -(e.y - pi.y), n2y = e.x - pi.x;
    // For s = (0,0), pi = (1,0), e = (1,1) the normals are (0,1) and (-1,0), det is -1 and t is 1,
    // which puts the centre at (0,1).
    const double det = n1x * -n2y - (-n2x) * n1y;
    // Measured against the squared tangent lengths, so the test does not depend on the size of the
    // curve.
    if (std::abs(det) < 1e-12 * (n1x * n1x + n1y * n1y + n2x * n2x + n2y * n2y)) {
        throw LX::Exception(L"A curve without a centre has parallel tangents; its centre cannot be found.");
    }
    const double t = ((e.x - s.x) * -n2y - (-n2x) * (e.y - s.y)) / det;
    return {s.x + t * n1x, s.y + t * n1y, 0.0};
}

void addCurve(Points& out, const LX::Curve& c, double maxTurn)
{
    const auto s = at(c.start, L"The start of a curve");
    const auto e = at(c.end, L"The end of a curve");
    // The centre when the curve gives one, else where its tangents' normals meet.
    const bool byCentre = c.center.valid() || !c.center.ref.empty() || !c.pi.valid();
    // A centre reference that does not resolve is reported, not bypassed by way of the PI. With
    // neither centre nor PI, the message names the centre.
    const auto centre = byCentre ? at(c.center, L"The centre of a curve")
                                 : centreFromPi(s, at(c.pi, L"The PI of a curve"), e);
    const double r0 = distance(centre, s), r1 = distance(centre, e);
    if (r0 <= 0 || r1 <= 0) {
        throw LX::Exception(L"A curve starts or ends at its own centre.");
    }
    // Radii of 100 and 100.5 pass, as 0.5 is below 1.005; 100 and 102 fail, as 2 exceeds 1.02.
    if (std::abs(r0 - r1) > kFitTolerance * std::max(r0, r1)) {
        throw LX::Exception(L"A curve's start and end are not equally far from its centre.");
    }
    append(out, s);
    // Without this return a sweep of 0 would be widened below into a full circle.
    if (distance(s, e) <= 1e-9) {
        return;
    }
    const double a0 = std::atan2(s.y - centre.y, s.x - centre.x);
    double sweep = std::atan2(e.y - centre.y, e.x - centre.x) - a0;
    // The raw difference may have the wrong sign for the rotation. From 170 to -170 degrees it is
    // -340; counter-clockwise adds 360 and gives 20, while clockwise keeps -340.
    if (c.rot == LX::Rotation::CounterClockwise) {
        while (sweep <= 0) {
            sweep += 2 * kPi;
        }
    } else {
        while (sweep >= 0) {
            sweep -= 2 * kPi;
        }
    }
    // A sweep of 20 degrees at 3 degrees per step gives 7 pieces: 6 points between the ends, which
    // are added as the file gives them.
    const double wanted = std::ceil(std::abs(sweep) / maxTurn);
    const size_t n = static_cast<size_t>(std::clamp(wanted, 1.0, double(kMaxPointsPerSegment)));
    for (size_t i = 1; i < n; ++i) {
        const double f = double(i) / n;
        const double a = a0 + sweep * f;
        const double r = r0 + (r1 - r0) * f; // meets the end exactly although rounded
        append(out, {centre.x + r * std::cos(a), centre.y + r * std::sin(a), 0.0});
    }
    append(out, e);
}

double curvature(double radius)
{
    if (std::isnan(radius) || radius <= 0) {
        throw LX::Exception(L"A spiral's radius is missing or not positive.");
    }
    // An infinite radius is a straight end and has curvature 0.
    return std::isinf(radius) ? 0.0 : 1.0 / radius;
}

void addSpiral(Points& out, const LX::Spiral& sp, double maxTurn)
{
    const auto s = at(sp.start, L"The start of a spiral");
    const auto e = at(sp.end, L"The end of a spiral");
    // Written as a negation so that NaN, for which every ordering comparison is false, is rejected
    // too.
    if (!(sp.length > 0)) {
        throw LX::Exception(L"A spiral's length is missing or not positive.");
    }
    // Clothoid takes positive curvature as a left turn, so any rotation other than
    // counter-clockwise makes both curvatures negative.
    const double sign = sp.rot == LX::Rotation::CounterClockwise ? 1.0 : -1.0;
    const Clothoid clothoid(sign * curvature(sp.radiusStart), sign * curvature(sp.radiusEnd), sp.length);
    // The end follows from the radii and length alone, which makes its chord an independent check
    // on the file's two points.
    const Clothoid::Point2 end = clothoid.pointAt(sp.length);
    const double localChord = std::hypot(end[0], end[1]);
    const double chord = distance(s, e);
    if (chord <= 1e-9 || localChord <= 1e-9) {
        throw LX::Exception(L"A spiral starts and ends at one point.");
    }
    const double scale = chord / localChord;
    // A computed chord of 99.5 against 100 in the file gives about 1.005 and passes; against 102
    // it gives about 1.025 and throws.
    if (std::abs(scale - 1.0) > kFitTolerance) {
        throw LX::Exception(L"A spiral's length does not fit the distance between its start and end.");
    }
    // The spiral's own frame turned and scaled so that its ends fall on the file's points.
    const double turn = std::atan2(e.y - s.y, e.x - s.x) - std::atan2(end[1], end[0]);
    // Cosine and sine already carry the scale, so the loop turns and stretches each point in one
    // step.
    const double c = scale * std::cos(turn), sn = scale * std::sin(turn);
    const auto points = clothoid.sample(maxTurn, kMaxPointsPerSegment);
    // Leaves out the last sample: the file's own end point takes its place, so that the next
    // segment joins without a rounding gap.
    for (size_t i = 0; i + 1 < points.size(); ++i) {
        const auto& p = points[i];
        append(out, {s.x + c * p[0] - sn * p[1], s.y + sn * p[0] + c * p[1], 0.0});
    }
    append(out, e);
}

double lengthOf(const Points& points)
{
    // Stays 0 for fewer than two points, which is how the converters recognise empty geometry.
    double length = 0;
    for (size_t i = 1; i < points.size(); ++i) {
        length += distance(points[i - 1], points[i]);
    }
    return length;
}

Points joined(const LX::CoordGeom& geometry, double maxTurn)
{
    Points points;
    // Ends of neighbouring segments are not compared: where they differ, the line simply runs
    // straight from one to the other.
    for (const LX::Segment& segment : geometry.segments) {
        if (const auto* l = std::get_if<LX::Line>(&segment)) {
            append(points, at(l->start, L"The start of a line"));
            append(points, at(l->end, L"The end of a line"));
        } else if (const auto* c = std::get_if<LX::Curve>(&segment)) {
            addCurve(points, *c, maxTurn);
        } else if (const auto* s = std::get_if<LX::Spiral>(&segment)) {
            addSpiral(points, *s, maxTurn);
        } else if (const auto* i = std::get_if<LX::IrregularLine>(&segment)) {
            for (const LX::Point& p : i->points) {
                append(points, at(p, L"A point of an irregular line"));
            }
        }
    }
    return points;
}

GeometryBufferPtr lineString(Points points)
{
    auto line = std::make_shared<GeometryBuffer>();
    line->setType(GeometryBuffer::Type::LineString, false);
    line->addPart(std::move(points));
    return line;
}

} // namespace

// The lower limit of 0.001 degrees keeps the divisor in the step counts above zero for a zero or
// negative argument.
LandXMLAlignmentConverter::LandXMLAlignmentConverter(double maxTurnDegrees)
    : m_maxTurn(std::max(maxTurnDegrees, 1e-3) * kPi / 180.0)
{
}

GeometryBufferPtr LandXMLAlignmentConverter::convert(const LX::Alignment* alignment) const
{
    Points points;
    // An alignment without geometry leaves the list empty and so ends in the zero-length
    // exception, which names the alignment. The pointer itself must not be null.
    if (alignment->coordGeom) {
        points = joined(*alignment->coordGeom, m_maxTurn);
    }
    if (lengthOf(points) <= 0) {
        throw LX::Exception(L"The alignment '" + alignment->name + L"' has zero length.");
    }
    return lineString(std::move(points));
}

GeometryBufferPtr LandXMLAlignmentConverter::convert(const LX::CoordGeom* geometry) const
{
    Points points = joined(*geometry, m_maxTurn);
    if (lengthOf(points) <= 0) {
        throw LX::Exception(L"The geometry has zero length.");
    }
    return lineString(std::move(points));
}

} // namespace kvo
