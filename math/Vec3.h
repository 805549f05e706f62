#pragma once
// A point or direction in 32-bit floats. Exactly three floats and nothing else,
// so a Vec3 can stand as a field of a vertex record the device reads.

class Vec3
{
  public:
    float x, y, z;

    // Left unset on purpose: every user assigns before reading, and vertex
    // records built from Vec3 fields stay trivially constructible.
    Vec3() = default;
    constexpr Vec3(float fX, float fY, float fZ) : x(fX), y(fY), z(fZ) {}

    constexpr float& operator[](int i) { return i == 0 ? x : (i == 1 ? y : z); }
    constexpr float operator[](int i) const { return i == 0 ? x : (i == 1 ? y : z); }

    constexpr Vec3& operator+=(const Vec3& v)
    {
        x += v.x;
        y += v.y;
        z += v.z;
        return *this;
    }

    constexpr Vec3& operator*=(float s)
    {
        x *= s;
        y *= s;
        z *= s;
        return *this;
    }

    // One float reciprocal, then three products: a /= 50 multiplies by
    // 0.019999999552965164, not by an exact fiftieth.
    constexpr Vec3& operator/=(float s)
    {
        const float r = 1.0f / s;
        return *this *= r;
    }
};

constexpr Vec3 operator-(const Vec3& a, const Vec3& b)
{
    return Vec3(a.x - b.x, a.y - b.y, a.z - b.z);
}

static_assert(sizeof(Vec3) == 12, "Vec3 is a field of vertex records: three floats, no padding");

float D3DXVec3Dot(const Vec3* pA, const Vec3* pB);
Vec3* D3DXVec3Cross(Vec3* pOut, const Vec3* pA, const Vec3* pB);
float D3DXVec3Length(const Vec3* pV);
// pOut may be pV: every caller normalises in place.
Vec3* D3DXVec3Normalize(Vec3* pOut, const Vec3* pV);

class Matrix4;
// The row (x, y, z, 1) times m, divided by its w. pOut may be pV.
Vec3* D3DXVec3TransformCoord(Vec3* pOut, const Vec3* pV, const Matrix4* pM);
