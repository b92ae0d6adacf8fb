#pragma once
// Three-component double vector: the one vector type of the camera library.

#include "VireoYMR/VireoYMRExport.h"

namespace Vireo {

// Vectors not longer than this count as zero wherever the library normalises.
constexpr double kEpsilon = 1.1920928955078125e-7;

struct VIREO_YMR_EXPORT Vector3
{
    double x = 0.0;
    double y = 0.0;
    double z = 0.0;

    Vector3() = default;
    Vector3(double x_, double y_, double z_) : x(x_), y(y_), z(z_) {}
    // Widens three single-precision values (vertex data).
    explicit Vector3(const float v[3]) : x(v[0]), y(v[1]), z(v[2]) {}

    Vector3 operator-() const { return {-x, -y, -z}; }
    Vector3 operator+(const Vector3& b) const { return {x + b.x, y + b.y, z + b.z}; }
    Vector3 operator-(const Vector3& b) const { return {x - b.x, y - b.y, z - b.z}; }
    Vector3 operator*(double s) const { return {s * x, s * y, s * z}; }
    Vector3& operator+=(const Vector3& b)
    {
        x += b.x;
        y += b.y;
        z += b.z;
        return *this;
    }
    Vector3& operator-=(const Vector3& b)
    {
        x -= b.x;
        y -= b.y;
        z -= b.z;
        return *this;
    }
    Vector3& operator*=(double s)
    {
        x *= s;
        y *= s;
        z *= s;
        return *this;
    }

    double LengthSquared() const { return x * x + y * y + z * z; }
    double Length() const;
    // Summed y, x, z: the order fixes the last bit of results that callers compare exactly.
    double Dot(const Vector3& b) const { return y * b.y + x * b.x + z * b.z; }
    Vector3 Cross(const Vector3& b) const
    {
        return {y * b.z - z * b.y, b.x * z - x * b.z, x * b.y - b.x * y};
    }

    // Divides by the length when it exceeds kEpsilon, else becomes the zero vector; never NaN.
    Vector3& Normalize();
    // A normalised copy, by the same rule.
    Vector3 Normalized() const
    {
        Vector3 v = *this;
        return v.Normalize();
    }
    bool IsZero() const { return x == 0.0 && y == 0.0 && z == 0.0; }
    bool IsFinite() const;
};

inline Vector3 operator*(double s, const Vector3& v)
{
    return v * s;
}

// (1 - t)·a + t·b.
inline Vector3 Lerp(double t, const Vector3& a, const Vector3& b)
{
    return a * (1.0 - t) + b * t;
}
// Lerp of each component with its own weight.
inline Vector3 Lerp(const Vector3& t, const Vector3& a, const Vector3& b)
{
    return {(1.0 - t.x) * a.x + t.x * b.x, (1.0 - t.y) * a.y + t.y * b.y, (1.0 - t.z) * a.z + t.z * b.z};
}

} // namespace Vireo
