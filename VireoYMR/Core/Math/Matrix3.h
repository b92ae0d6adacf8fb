#pragma once
// 3×3 rotation matrix, row by row; it acts on column vectors (v' = M v).

#include "VireoYMR/Core/Math/Vector3.h"
#include "VireoYMR/VireoYMRExport.h"

namespace Vireo {

struct VIREO_YMR_EXPORT Matrix3
{
    double m[3][3] = {{1.0, 0.0, 0.0}, {0.0, 1.0, 0.0}, {0.0, 0.0, 1.0}};

    static Matrix3 FromRows(const Vector3& r0, const Vector3& r1, const Vector3& r2)
    {
        Matrix3 a;
        a.SetRow(0, r0);
        a.SetRow(1, r1);
        a.SetRow(2, r2);
        return a;
    }
    Vector3 Row(int i) const { return {m[i][0], m[i][1], m[i][2]}; }
    void SetRow(int i, const Vector3& r)
    {
        m[i][0] = r.x;
        m[i][1] = r.y;
        m[i][2] = r.z;
    }
    // M v.
    Vector3 operator*(const Vector3& v) const
    {
        return {m[0][0] * v.x + m[0][1] * v.y + m[0][2] * v.z, m[1][0] * v.x + m[1][1] * v.y + m[1][2] * v.z,
                m[2][0] * v.x + m[2][1] * v.y + m[2][2] * v.z};
    }
    // v as a row times M (that is Mᵀ v).
    Vector3 RowTimes(const Vector3& v) const
    {
        return {v.x * m[0][0] + v.y * m[1][0] + v.z * m[2][0], v.x * m[0][1] + v.y * m[1][1] + v.z * m[2][1],
                v.x * m[0][2] + v.y * m[1][2] + v.z * m[2][2]};
    }
};

} // namespace Vireo
