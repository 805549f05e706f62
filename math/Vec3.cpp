#include "math/Vec3.h"

#include "math/Matrix4.h"
#include "math/Scalar.h"

// The smallest normal float: a squared length at or below it normalises to
// the zero vector. The camera heading of a vertical view and the direction of
// a zero step rely on that.
static constexpr float kSmallestNormal = 1.1754944e-38f;

float D3DXVec3Dot(const Vec3* pA, const Vec3* pB)
{
    return pA->x * pB->x + pA->y * pB->y + pA->z * pB->z;
}

Vec3* D3DXVec3Cross(Vec3* pOut, const Vec3* pA, const Vec3* pB)
{
    const Vec3 v(pA->y * pB->z - pA->z * pB->y, pA->z * pB->x - pA->x * pB->z,
                 pA->x * pB->y - pA->y * pB->x);
    *pOut = v;
    return pOut;
}

float D3DXVec3Length(const Vec3* pV)
{
    const float fSum = pV->x * pV->x + pV->y * pV->y + pV->z * pV->z;
    return SqrtF(fSum);
}

Vec3* D3DXVec3Normalize(Vec3* pOut, const Vec3* pV)
{
    const float q = pV->x * pV->x + pV->y * pV->y + pV->z * pV->z;
    // Written as "not greater" so that a NaN length also gives zero.
    if (!(q > kSmallestNormal))
    {
        *pOut = Vec3(0.0f, 0.0f, 0.0f);
        return pOut;
    }
    const float r = 1.0f / SqrtF(q);
    *pOut = Vec3(pV->x * r, pV->y * r, pV->z * r);
    return pOut;
}

Vec3* D3DXVec3TransformCoord(Vec3* pOut, const Vec3* pV, const Matrix4* pM)
{
    const Matrix4& m = *pM;
    const float x = pV->x, y = pV->y, z = pV->z;
    const float fX = x * m(0, 0) + y * m(1, 0) + z * m(2, 0) + m(3, 0);
    const float fY = x * m(0, 1) + y * m(1, 1) + z * m(2, 1) + m(3, 1);
    const float fZ = x * m(0, 2) + y * m(1, 2) + z * m(2, 2) + m(3, 2);
    const float fW = x * m(0, 3) + y * m(1, 3) + z * m(2, 3) + m(3, 3);
    *pOut = Vec3(fX / fW, fY / fW, fZ / fW);
    return pOut;
}
