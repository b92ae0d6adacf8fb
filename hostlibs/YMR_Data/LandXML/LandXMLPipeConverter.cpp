/*
 * Checks the pipe's plan length, works out how much to cut off at each wall, then builds the
 * points of a straight or curved line and wraps them in a line string buffer. Both branches work
 * with fractions of the pipe's length, which place the points in plan and height alike.
 */
#include "YMR_Data/LandXML/LandXMLPipeConverter.h"

#include "YMR_Core/Units.h"

#include <algorithm>
#include <cmath>

namespace kvo {

namespace {
constexpr double kMaxTurn = 2.0 * kPi / 180.0;
} // namespace

GeometryBufferPtr LandXMLPipeConverter::Convert(const Point3& start, const Point3& end,
                                                const LX::Center* center, double startValue, double endValue)
{
    const double planLength = std::hypot(end[0] - start[0], end[1] - start[1]);
    if (planLength <= 1e-9) {
        throw LX::Exception(L"The pipe starts and ends at one point.");
    }
    // The walls are left out only while something of the pipe remains between them.
    const double trim0 = std::max(0.0, startValue), trim1 = std::max(0.0, endValue);
    // Walls of 0.6 at both ends of a pipe 1.0 long add up to 1.2, so keep is 0 and the pipe runs
    // from centre to centre.
    const double keep = trim0 + trim1 < planLength ? 1.0 : 0.0;
    std::vector<GeometryBuffer::Point> points;
    if (!center || !center->valid()) {
        const double t0 = keep * trim0 / planLength, t1 = 1.0 - keep * trim1 / planLength;
        for (double t : {t0, t1}) {
            points.push_back({start[0] + t * (end[0] - start[0]), start[1] + t * (end[1] - start[1]),
                              start[2] + t * (end[2] - start[2])});
        }
    } else {
        const double r0 = std::hypot(start[0] - center->x, start[1] - center->y);
        const double r1 = std::hypot(end[0] - center->x, end[1] - center->y);
        if (r0 <= 0 || std::abs(r0 - r1) > 0.01 * std::max(r0, r1)) {
            throw LX::Exception(L"The pipe's ends are not equally far from its centre.");
        }
        const double a0 = std::atan2(start[1] - center->y, start[0] - center->x);
        double sweep = std::atan2(end[1] - center->y, end[0] - center->x) - a0;
        // Angles of 170 and -170 degrees differ by -340, which becomes a turn of +20.
        sweep = std::remainder(sweep, 2 * kPi); // the shorter way round
        const double arc = std::abs(sweep) * 0.5 * (r0 + r1);
        const double f0 = keep * trim0 / arc, f1 = 1.0 - keep * trim1 / arc;
        // A turn of 45 degrees without trimming gives ceil(22.5) = 23 chords and 24 points.
        const int n = std::max(1, static_cast<int>(std::ceil(std::abs(sweep) * (f1 - f0) / kMaxTurn)));
        for (int i = 0; i <= n; ++i) {
            const double f = f0 + (f1 - f0) * i / n;
            // The radius slides from r0 to r1, so an untrimmed line meets both given points.
            const double a = a0 + sweep * f, r = r0 + (r1 - r0) * f;
            points.push_back({center->x + r * std::cos(a), center->y + r * std::sin(a),
                              start[2] + f * (end[2] - start[2])});
        }
    }
    auto line = std::make_shared<GeometryBuffer>();
    line->setType(GeometryBuffer::Type::LineString, true);
    line->addPart(std::move(points));
    return line;
}

} // namespace kvo
