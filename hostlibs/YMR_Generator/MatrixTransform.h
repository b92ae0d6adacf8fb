#pragma once
// A 4x4 matrix applied to points as row vectors: (x, y, z, 1) * M, so the translation sits
// in the last row and A * B applies A first.

#include "YMR_Generator/GeoTransform.h"

#include <array>

namespace kvo {

class MatrixTransform : public GeoTransform
{
public:
    using Matrix = std::array<std::array<double, 4>, 4>;

    static Matrix Identity();
    static Matrix Translation(double x, double y, double z);
    static Matrix Scaling(double x, double y, double z);
    // Rotation about the z axis by angle radians, counter-clockwise seen from above.
    static Matrix RotationZ(double angle);
    // a * b: a point is transformed by a, then by b.
    static Matrix Multiply(const Matrix& a, const Matrix& b);

    explicit MatrixTransform(const Matrix& m) : m_m(m) {}
    const Matrix& matrix() const { return m_m; }
    bool apply(double& x, double& y, double& z) const override;

private:
    Matrix m_m;
};

} // namespace kvo
