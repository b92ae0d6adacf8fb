/*
 * Implements the quaternion arithmetic behind camera orientations and the camera frames built on
 * it. Frames pass through matrices: cross products give the rows, FromMatrix turns them into a
 * quaternion, and ToAxes reads the rows back. FrameRelativeTo expresses an orientation relative to
 * a reference direction; SlerpInFrame interpolates such values and needs the same reference to
 * undo it.
 */
#include "VireoYMR/Core/Math/Quaternion.h"

#include <algorithm>
#include <cmath>

namespace Vireo {

Quaternion Quaternion::operator*(const Quaternion& b) const
{
    return {w * b.w - x * b.x - y * b.y - z * b.z, w * b.x + x * b.w + y * b.z - z * b.y,
            w * b.y + y * b.w + z * b.x - x * b.z, w * b.z + z * b.w + x * b.y - y * b.x};
}

double Quaternion::Norm() const
{
    return std::sqrt(Dot(*this));
}

double Quaternion::Normalize()
{
    const double n = Norm();
    if (n > 1e-5) {
        w /= n;
        x /= n;
        y /= n;
        z /= n;
        return n;
    }
    w = x = y = z = 0.0;
    return 0.0;
}

Quaternion Quaternion::Inverse() const
{
    const double n2 = Dot(*this);
    if (!(n2 > 0.0)) {
        return {};
    }
    return Quaternion(w, -x, -y, -z) * (1.0 / n2);
}

Quaternion Quaternion::FromAxisAngle(const Vector3& axis, double angle)
{
    const double s = std::sin(angle * 0.5);
    return {std::cos(angle * 0.5), s * axis.x, s * axis.y, s * axis.z};
}

Matrix3 Quaternion::ToMatrix() const
{
    Matrix3 r;
    r.m[0][0] = 1.0 - 2.0 * (y * y + z * z);
    r.m[0][1] = 2.0 * (x * y - w * z);
    r.m[0][2] = 2.0 * (x * z + w * y);
    r.m[1][0] = 2.0 * (x * y + w * z);
    r.m[1][1] = 1.0 - 2.0 * (x * x + z * z);
    r.m[1][2] = 2.0 * (y * z - w * x);
    r.m[2][0] = 2.0 * (x * z - w * y);
    r.m[2][1] = 2.0 * (y * z + w * x);
    r.m[2][2] = 1.0 - 2.0 * (x * x + y * y);
    return r;
}

Quaternion Quaternion::FromMatrix(const Matrix3& a)
{
    const auto& m = a.m;
    const double trace = m[0][0] + m[1][1] + m[2][2];
    if (trace > 0.0) {
        // For a rotation matrix s is 2w and the off-diagonal differences are 4wx, 4wy and 4wz,
        // which r = 1/(4w) reduces to x, y and z. The identity has trace 3, so s = 2 and w = 1.
        const double s = std::sqrt(trace + 1.0);
        const double r = 0.5 / s;
        return {s * 0.5, (m[2][1] - m[1][2]) * r, (m[0][2] - m[2][0]) * r, (m[1][0] - m[0][1]) * r};
    }
    // Largest diagonal first keeps s at 1 or more (trace <= 0), so the division is safe.
    int i = 0;
    if (m[1][1] > m[0][0]) {
        i = 1;
    }
    if (m[2][2] > m[i][i]) {
        i = 2;
    }
    const int j = (i + 1) % 3;
    const int k = (j + 1) % 3;
    // Here s is twice the component that belongs to the largest diagonal. A half turn about x has
    // the diagonal 1, -1, -1, so i = 0, s = 2, x = 1 and w = 0.
    const double s = std::sqrt(m[i][i] - m[j][j] - m[k][k] + 1.0);
    const double r = 0.5 / s;
    double v[3];
    v[i] = s * 0.5;
    v[j] = (m[i][j] + m[j][i]) * r;
    v[k] = (m[i][k] + m[k][i]) * r;
    return {(m[k][j] - m[j][k]) * r, v[0], v[1], v[2]};
}

Quaternion Quaternion::FromAxes(const Vector3& view, const Vector3& right, const Vector3& up)
{
    return FromMatrix(Matrix3::FromRows(view, up, right));
}

void Quaternion::ToAxes(Vector3& view, Vector3& right, Vector3& up) const
{
    const Matrix3 m = ToMatrix();
    view = m.Row(0);
    up = m.Row(1);
    right = m.Row(2);
}

Quaternion Quaternion::Slerp(double t, const Quaternion& a, const Quaternion& b)
{
    // Rounding can push the dot product of unit quaternions just past 1, where acos would give
    // NaN.
    double c = std::clamp(a.Dot(b), -1.0, 1.0);
    Quaternion end = b;
    // b and -b are the same rotation; the flip picks the nearer one and keeps theta within a
    // quarter turn.
    if (c < 0.0) {
        end = -b;
        c = -c;
    }
    const double theta = std::acos(c);
    double wa = 1.0 - t;
    double wb = t;
    if (std::fabs(theta) >= 1e-5) {
        const double s = std::sin(theta);
        wa = std::sin((1.0 - t) * theta) / s;
        wb = std::sin(t * theta) / s;
    }
    return a * wa + end * wb;
}

Quaternion Quaternion::FrameFromDirection(const Vector3& d)
{
    const Vector3 f = d.Normalized();
    const Vector3 r = f.Cross(Vector3(0.0, 0.0, 1.0)).Normalize();
    const Vector3 u = r.Cross(f).Normalize();
    Quaternion q = FromMatrix(Matrix3::FromRows(f, u, r));
    // With zero side rows the matrix is no rotation and the quaternion comes out short: d = (0, 0,
    // 1) gives (0, 0.5, 0, 0.5) before this step.
    q.Normalize();
    return q;
}

Quaternion Quaternion::FrameRelativeTo(const Vector3& d, const Vector3& h, const Vector3& g)
{
    const Quaternion reference = FrameFromDirection(g).Inverse();
    const Vector3 a = d.Normalized();
    const Vector3 b = h.Normalized();
    const Vector3 c = a.Cross(b).Normalize();
    const Vector3 u = c.Cross(a).Normalize();
    Quaternion q = FromMatrix(Matrix3::FromRows(a, u, c));
    q.Normalize();
    return q * reference;
}

Quaternion Quaternion::SlerpInFrame(const Quaternion& a, const Quaternion& b, double t, const Vector3& g)
{
    return Slerp(t, a, b) * FrameFromDirection(g);
}

} // namespace Vireo
