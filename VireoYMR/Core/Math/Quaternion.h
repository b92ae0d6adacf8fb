#pragma once
// Quaternion stored w, x, y, z (scalar first); unit quaternions are camera orientations.
//
// A camera frame is the matrix with the rows (view, up, right): FromAxes/ToAxes convert between
// such a frame and a quaternion, which maps the viewing direction onto +x and up onto +y.

#include "VireoYMR/Core/Math/Matrix3.h"
#include "VireoYMR/Core/Math/Vector3.h"
#include "VireoYMR/VireoYMRExport.h"

namespace Vireo {

struct VIREO_YMR_EXPORT Quaternion
{
    double w = 0.0;
    double x = 0.0;
    double y = 0.0;
    double z = 0.0;

    Quaternion() = default;
    Quaternion(double w_, double x_, double y_, double z_) : w(w_), x(x_), y(y_), z(z_) {}

    Quaternion operator+(const Quaternion& b) const { return {w + b.w, x + b.x, y + b.y, z + b.z}; }
    Quaternion operator*(double s) const { return {w * s, x * s, y * s, z * s}; }
    Quaternion operator-() const { return {-w, -x, -y, -z}; }
    // Hamilton product.
    Quaternion operator*(const Quaternion& b) const;

    double Dot(const Quaternion& b) const { return w * b.w + x * b.x + y * b.y + z * b.z; }
    double Norm() const;
    // Divides by the norm when it exceeds 1e-5 and returns the norm; otherwise becomes all
    // zeros and returns 0.
    double Normalize();
    // Conjugate over the squared norm; zero for the zero quaternion.
    Quaternion Inverse() const;

    // w = cos(angle/2), (x, y, z) = sin(angle/2)·axis; angle in radians.
    static Quaternion FromAxisAngle(const Vector3& axis, double angle);
    Matrix3 ToMatrix() const;
    static Quaternion FromMatrix(const Matrix3& m);
    // The vector as a row times ToMatrix(): for FromAxisAngle(a, t) it turns v by -t about a,
    // v' = v cos t + (v × a) sin t + a (a·v)(1 - cos t). Every navigation turns vectors this way.
    Vector3 Rotate(const Vector3& v) const { return ToMatrix().RowTimes(v); }

    // The (not normalised) quaternion of the frame with rows view, up, right.
    static Quaternion FromAxes(const Vector3& view, const Vector3& right, const Vector3& up);
    void ToAxes(Vector3& view, Vector3& right, Vector3& up) const;

    // Spherical interpolation along the shorter arc; linear weights below an angle of 1e-5.
    // The result is not normalised.
    static Quaternion Slerp(double t, const Quaternion& a, const Quaternion& b);

    // The normalised frame looking along d with up towards +z (world up); a direction parallel to
    // z gives zero up and side rows and still a finite quaternion.
    static Quaternion FrameFromDirection(const Vector3& d);
    // The frame of view d and up hint h, relative to the frame of the reference direction g.
    static Quaternion FrameRelativeTo(const Vector3& d, const Vector3& h, const Vector3& g);
    // Slerp(a, b, t) taken back out of the frame of direction g.
    static Quaternion SlerpInFrame(const Quaternion& a, const Quaternion& b, double t, const Vector3& g);
};

} // namespace Vireo
