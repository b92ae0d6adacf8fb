#pragma once
// A transition curve whose curvature changes linearly with its arc length (an Euler spiral or
// clothoid), in its own frame: it starts at the origin heading along +x, and positive
// curvature turns left (counter-clockwise). Both curvatures may be zero (a straight line) or
// of either sign.
//
// Points are the integral of the heading's cosine and sine, taken with 8-point Gauss-Legendre
// quadrature on pieces that turn by at most 0.25 radians, which keeps them within about 1e-12
// of the length; no series is truncated, so long and sharp spirals are as exact as short ones.

#include "YMR_Core/BBox.h"

#include <vector>

namespace kvo {

class Clothoid
{
public:
    using Point2 = ymr::Vec<2, double>;

    // Curvatures are 1/radius (0 for a straight end); length must be positive.
    Clothoid(double startCurvature, double endCurvature, double length);

    double length() const { return m_length; }
    double curvatureAt(double s) const { return m_k0 + (m_k1 - m_k0) * s / m_length; }
    // Direction of travel at arc length s, in radians from +x.
    double headingAt(double s) const { return m_k0 * s + 0.5 * (m_k1 - m_k0) * s * s / m_length; }
    Point2 pointAt(double s) const;

    // Points at evenly spaced arc lengths from 0 to the length, both ends included, so that the
    // direction turns by at most maxTurn radians from one point to the next; at most maxPoints
    // points (the turn per step is then larger).
    std::vector<Point2> sample(double maxTurn, size_t maxPoints = 100000) const;

private:
    // The offset from arc length a to arc length b.
    Point2 integrate(double a, double b) const;

    double m_k0, m_k1, m_length;
};

} // namespace kvo
