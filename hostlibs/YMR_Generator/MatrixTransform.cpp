/*
 * Builds 4x4 matrices, multiplies them and applies them to points. The builders for moving,
 * scaling and turning start from Identity and overwrite the cells they need, so their results can
 * be chained with Multiply.
 */
#include "YMR_Generator/MatrixTransform.h"

#include <cmath>

namespace kvo {

MatrixTransform::Matrix MatrixTransform::Identity()
{
    Matrix m{};
    for (int i = 0; i < 4; ++i) {
        m[i][i] = 1.0;
    }
    return m;
}

MatrixTransform::Matrix MatrixTransform::Translation(double x, double y, double z)
{
    Matrix m = Identity();
    m[3][0] = x;
    m[3][1] = y;
    m[3][2] = z;
    return m;
}

MatrixTransform::Matrix MatrixTransform::Scaling(double x, double y, double z)
{
    Matrix m = Identity();
    m[0][0] = x;
    m[1][1] = y;
    m[2][2] = z;
    return m;
}

MatrixTransform::Matrix MatrixTransform::RotationZ(double angle)
{
    // Row vectors: x' = x cos - y sin, y' = x sin + y cos.
    Matrix m = Identity();
    // A quarter turn has c = 0 and s = 1 and takes (1, 0) to (0, 1).
    const double c = std::cos(angle), s = std::sin(angle);
    m[0][0] = c;
    m[0][1] = s;
    m[1][0] = -s;
    m[1][1] = c;
    return m;
}

MatrixTransform::Matrix MatrixTransform::Multiply(const Matrix& a, const Matrix& b)
{
    Matrix r{};
    // The order matters: Scaling(2, 2, 2) times Translation(10, 0, 0) takes x = 1 to 12, the
    // reverse product to 22.
    for (int i = 0; i < 4; ++i) {
        for (int j = 0; j < 4; ++j) {
            for (int k = 0; k < 4; ++k) {
                r[i][j] += a[i][k] * b[k][j];
            }
        }
    }
    return r;
}

bool MatrixTransform::apply(double& x, double& y, double& z) const
{
    const double in[4] = {x, y, z, 1.0};
    double out[4] = {0, 0, 0, 0};
    for (int j = 0; j < 4; ++j) {
        for (int k = 0; k < 4; ++k) {
            out[j] += in[k] * m_m[k][j];
        }
    }
    // Stays 1 for matrices whose last column is 0, 0, 0, 1; a zero is replaced to avoid dividing
    // by it.
    const double w = out[3] != 0.0 ? out[3] : 1.0;
    x = out[0] / w;
    y = out[1] / w;
    z = out[2] / w;
    return true;
}

} // namespace kvo
