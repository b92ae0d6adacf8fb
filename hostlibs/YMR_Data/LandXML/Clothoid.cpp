/*
 * Computes points of the curve by integrating its heading numerically. Both pointAt and sample
 * rest on integrate, which cuts a span into pieces of little turn and applies the quadrature to
 * each. sample adds up the offsets between neighbouring points instead of integrating from the
 * start for every point.
 */
#include "YMR_Data/LandXML/Clothoid.h"

#include <algorithm>
#include <cmath>

namespace kvo {

namespace {
// Gauss-Legendre nodes and weights on [-1, 1], 8 points.
const double kNodes[8] = {-0.9602898564975363, -0.7966664774136267, -0.5255324099163290, -0.1834346424956498,
                          0.1834346424956498,  0.5255324099163290,  0.7966664774136267,  0.9602898564975363};
const double kWeights[8] = {0.1012285362903763, 0.2223810344533745, 0.3137066458778873, 0.3626837833783620,
                            0.3626837833783620, 0.3137066458778873, 0.2223810344533745, 0.1012285362903763};
} // namespace

Clothoid::Clothoid(double startCurvature, double endCurvature, double length)
    : m_k0(startCurvature), m_k1(endCurvature), m_length(length)
{
}

Clothoid::Point2 Clothoid::integrate(double a, double b) const
{
    const double maxCurvature = std::max(std::abs(m_k0), std::abs(m_k1));
    // With a largest curvature of 0.01 and a span of 100 the turn is at most 1 radian, which makes
    // 4 pieces; a straight line gives 0, raised to 1.
    const int pieces = std::max(1, static_cast<int>(std::ceil(maxCurvature * std::abs(b - a) / 0.25)));
    const double h = (b - a) / pieces;
    double x = 0, y = 0;
    for (int p = 0; p < pieces; ++p) {
        const double mid = a + (p + 0.5) * h;
        for (int i = 0; i < 8; ++i) {
            const double theta = headingAt(mid + 0.5 * h * kNodes[i]);
            x += kWeights[i] * std::cos(theta);
            y += kWeights[i] * std::sin(theta);
        }
    }
    // The nodes span [-1, 1], so half the piece's width scales the sums back to arc length.
    return Point2{{0.5 * h * x, 0.5 * h * y}};
}

Clothoid::Point2 Clothoid::pointAt(double s) const
{
    return integrate(0.0, s);
}

std::vector<Clothoid::Point2> Clothoid::sample(double maxTurn, size_t maxPoints) const
{
    // A step of length h turns by at most the largest curvature times h.
    const double maxCurvature = std::max(std::abs(m_k0), std::abs(m_k1));
    const double wanted = maxTurn > 0 ? std::ceil(maxCurvature * m_length / maxTurn) : 1.0;
    // maxPoints must be at least 2, or the clamp's upper bound falls below its lower one.
    // Curvature 0.01, length 100 and maxTurn 0.1 give 10 steps, so 11 points.
    const size_t steps = static_cast<size_t>(std::clamp(wanted, 1.0, static_cast<double>(maxPoints - 1)));
    std::vector<Point2> points{Point2{{0.0, 0.0}}};
    points.reserve(steps + 1);
    double x = 0, y = 0;
    for (size_t i = 1; i <= steps; ++i) {
        const Point2 d = integrate(m_length * (i - 1) / steps, m_length * i / steps);
        x += d[0];
        y += d[1];
        points.push_back(Point2{{x, y}});
    }
    return points;
}

} // namespace kvo
