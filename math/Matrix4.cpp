/*
 * Builds and multiplies transforms for row vectors, with angles in radians. Each builder fills the
 * matrix behind pOut and returns that pointer, so a call can serve as an argument of another. The
 * simpler builders start from a diagonal matrix and overwrite the few cells that differ, while the
 * view matrix is written cell by cell from three axes.
 */
#include "math/Matrix4.h"

#include "math/Scalar.h"

static Matrix4 Diagonal(float a, float b, float c, float d)
{
    Matrix4 mat;
    for (float& f : mat.m)
        f = 0.0f;
    mat(0, 0) = a;
    mat(1, 1) = b;
    mat(2, 2) = c;
    mat(3, 3) = d;
    return mat;
}

Matrix4 operator*(const Matrix4& a, const Matrix4& b)
{
    Matrix4 out;
    D3DXMatrixMultiply(&out, &a, &b);
    return out;
}

Matrix4* D3DXMatrixIdentity(Matrix4* pOut)
{
    *pOut = Diagonal(1.0f, 1.0f, 1.0f, 1.0f);
    return pOut;
}

Matrix4* D3DXMatrixMultiply(Matrix4* pOut, const Matrix4* pA, const Matrix4* pB)
{
    // Into a temporary first: the output may be either operand.
    Matrix4 out;
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            out(r, c) = (*pA)(r, 0) * (*pB)(0, c) + (*pA)(r, 1) * (*pB)(1, c) +
                        (*pA)(r, 2) * (*pB)(2, c) + (*pA)(r, 3) * (*pB)(3, c);
    *pOut = out;
    return pOut;
}

Matrix4* D3DXMatrixTranslation(Matrix4* pOut, float x, float y, float z)
{
    D3DXMatrixIdentity(pOut);
    (*pOut)(3, 0) = x;
    (*pOut)(3, 1) = y;
    (*pOut)(3, 2) = z;
    return pOut;
}

Matrix4* D3DXMatrixScaling(Matrix4* pOut, float sx, float sy, float sz)
{
    *pOut = Diagonal(sx, sy, sz, 1.0f);
    return pOut;
}

// A positive angle turns +z towards +x: at a quarter turn the row (0, 0, 1) becomes (1, 0, 0).
Matrix4* D3DXMatrixRotationY(Matrix4* pOut, float fAngle)
{
    const float c = CosF(fAngle);
    const float s = SinF(fAngle);
    D3DXMatrixIdentity(pOut);
    (*pOut)(0, 0) = c;
    (*pOut)(0, 2) = -s;
    (*pOut)(2, 0) = s;
    (*pOut)(2, 2) = c;
    return pOut;
}

Matrix4* D3DXMatrixLookAtLH(Matrix4* pOut, const Vec3* pEye, const Vec3* pAt, const Vec3* pUp)
{
    Vec3 vZ = *pAt - *pEye;
    D3DXVec3Normalize(&vZ, &vZ);
    Vec3 vX;
    D3DXVec3Cross(&vX, pUp, &vZ);
    D3DXVec3Normalize(&vX, &vX);
    // No normalising here: vZ and vX are perpendicular and of unit length, or one is zero and so
    // is the product. Eye (0, 0, -5) looking at the origin with up (0, 1, 0) gives the plain x, y
    // and z axes and a z translation of 5.
    Vec3 vY;
    D3DXVec3Cross(&vY, &vZ, &vX);

    Matrix4& m = *pOut;
    m(0, 0) = vX.x, m(0, 1) = vY.x, m(0, 2) = vZ.x, m(0, 3) = 0.0f;
    m(1, 0) = vX.y, m(1, 1) = vY.y, m(1, 2) = vZ.y, m(1, 3) = 0.0f;
    m(2, 0) = vX.z, m(2, 1) = vY.z, m(2, 2) = vZ.z, m(2, 3) = 0.0f;
    m(3, 0) = -D3DXVec3Dot(&vX, pEye);
    m(3, 1) = -D3DXVec3Dot(&vY, pEye);
    m(3, 2) = -D3DXVec3Dot(&vZ, pEye);
    m(3, 3) = 1.0f;
    return pOut;
}

Matrix4* D3DXMatrixPerspectiveFovLH(Matrix4* pOut, float fFovY, float fAspect, float fZn, float fZf)
{
    const float fHalf = fFovY / 2.0f;
    const float fYScale = CosF(fHalf) / SinF(fHalf);
    const float fXScale = fYScale / fAspect;
    // Must not be zero. The output w is the view z, and depth after the divide runs from 0 at fZn
    // to 1 at fZf: with 1 and 101 the terms are 1.01 and -1.01, so z = 101 gives 101 / 101.
    const float fDepth = fZf - fZn;
    *pOut = Diagonal(fXScale, fYScale, fZf / fDepth, 0.0f);
    (*pOut)(2, 3) = 1.0f;
    (*pOut)(3, 2) = -fZn * fZf / fDepth;
    return pOut;
}
