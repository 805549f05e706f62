#pragma once
// A 4 × 4 transform in row-major order, element (r, c) at 4r + c, for row
// vectors: a point is the row (x, y, z, 1) times the matrix, the translation
// sits in row 3, and A * B applies A first. This is the layout the device's
// SetTransform takes, so a matrix goes to the device unchanged.

#include "math/Vec3.h"

class Matrix4
{
  public:
    float m[16];

    Matrix4() = default; // elements unset, as for Vec3

    constexpr float& operator()(int r, int c) { return m[4 * r + c]; }
    constexpr float operator()(int r, int c) const { return m[4 * r + c]; }
};

static_assert(sizeof(Matrix4) == 64, "the device reads a matrix as sixteen packed floats");

Matrix4 operator*(const Matrix4& a, const Matrix4& b);

Matrix4* D3DXMatrixIdentity(Matrix4* pOut);
// pOut may be pA or pB.
Matrix4* D3DXMatrixMultiply(Matrix4* pOut, const Matrix4* pA, const Matrix4* pB);
Matrix4* D3DXMatrixTranslation(Matrix4* pOut, float x, float y, float z);
Matrix4* D3DXMatrixScaling(Matrix4* pOut, float sx, float sy, float sz);
Matrix4* D3DXMatrixRotationY(Matrix4* pOut, float fAngle);
// Degenerate input (eye on at, or a view parallel to up) gives zero axes, never NaN.
Matrix4* D3DXMatrixLookAtLH(Matrix4* pOut, const Vec3* pEye, const Vec3* pAt, const Vec3* pUp);
Matrix4* D3DXMatrixPerspectiveFovLH(Matrix4* pOut, float fFovY, float fAspect, float fZn,
                                    float fZf);
