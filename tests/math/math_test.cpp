/*
 * Checks the vector, matrix, colour and scalar arithmetic against worked values, in many places
 * down to the last bit. Bits turns a float into its raw pattern, EXPECT_BITS compares two such
 * patterns, and ExpectVec applies that to a vector's three components. Results that pass through a
 * rounded angle or a square root are mostly held to a small tolerance instead. The tests share no
 * state, so they can run in any order.
 */
#include <cmath>
#include <cstdint>
#include <cstring>
#include <gtest/gtest.h>

#include "math/ColourValue.h"
#include "math/Matrix4.h"
#include "math/Scalar.h"
#include "math/Vec3.h"

namespace
{

// Copying the bytes with memcpy avoids the undefined behaviour of reading a float through an
// integer pointer. Compared this way, 0.0f and -0.0f differ, and a NaN equals another NaN of the
// same pattern.
std::uint32_t Bits(float f)
{
    std::uint32_t u;
    std::memcpy(&u, &f, sizeof u);
    return u;
}

// The streamed value is evaluated a second time when the check fails, so the argument should have
// no side effects.
#define EXPECT_BITS(actual, expected) EXPECT_EQ(Bits(actual), Bits(expected)) << (actual)

// Zeros must match in sign too: an expected 0 refuses -0.0f.
void ExpectVec(const Vec3& v, float x, float y, float z)
{
    EXPECT_BITS(v.x, x);
    EXPECT_BITS(v.y, y);
    EXPECT_BITS(v.z, z);
}

bool AnyNaN(const Matrix4& m)
{
    for (float f : m.m)
        if (std::isnan(f))
            return true;
    return false;
}

} // namespace

TEST(ColourValue, PacksWithInclusiveClampsAndHalvesUp)
{
    struct Case
    {
        float r, g, b, a;
        // Alpha is the top byte, then red, green and blue. In the fourth row 0.985 * 255 + 0.5 =
        // 251.675, cut to 251, which is 0xFB.
        std::uint32_t packed;
    } const cases[] = {
        {1.0f, 0.5f, 0.0f, 1.0f, 0xFFFF8000u},     // 0.5·255 + 0.5 = 128 exactly
        {1.7f, -0.3f, 0.0f, 1.0f, 0xFFFF0000u},    // clamps
        {0.0f, 1.0f, 0.0f, 1.0f, 0xFF00FF00u},     // the exact ends
        {0.02f, 0.985f, 0.01f, 1.0f, 0xFF05FB03u}, // second ball vertex
        {0.5f, 0.5f, 0.5f, 0.0f, 0x00808080u},
        {NAN, 0.0f, 0.0f, 1.0f, 0xFF000000u}, // NaN lands on the lower clamp
    };
    for (const Case& c : cases)
        EXPECT_EQ(static_cast<std::uint32_t>(ColourValue(c.r, c.g, c.b, c.a)), c.packed)
            << c.r << " " << c.g << " " << c.b << " " << c.a;
}

TEST(Vec3, DivisionMultipliesByTheFloatReciprocal)
{
    Vec3 v(1.0f, 3.0f, -7.0f);
    v /= 50.0f;
    const float r = 0.019999999552965164f;
    ExpectVec(v, 1.0f * r, 3.0f * r, -7.0f * r);
    // Shows that the decimal literal is exactly the float nearest 1/50, so r was not rounded on
    // the way in.
    EXPECT_EQ(static_cast<double>(r), 0.019999999552965164);
    // A true division of 5 rounds differently, which is what the rule is about.
    Vec3 w(5.0f, 0.0f, 0.0f);
    w /= 50.0f;
    // 5 * r lies exactly halfway between two floats and goes to the even one, 0x3DCCCCCC; 5 / 50
    // rounds to 0x3DCCCCCD.
    EXPECT_BITS(w.x, 5.0f * r);
    EXPECT_NE(Bits(w.x), Bits(5.0f / 50.0f));
}

TEST(Vec3, ArithmeticAndIndexing)
{
    Vec3 v(1.0f, 2.0f, 3.0f);
    v += Vec3(0.5f, -1.0f, 2.0f);
    ExpectVec(v, 1.5f, 1.0f, 5.0f);
    v *= 2.0f;
    ExpectVec(v, 3.0f, 2.0f, 10.0f);
    ExpectVec(v - Vec3(1.0f, 1.0f, 1.0f), 2.0f, 1.0f, 9.0f);
    v[0] = 7.0f, v[1] = 8.0f, v[2] = 9.0f;
    ExpectVec(v, 7.0f, 8.0f, 9.0f);
}

TEST(Vec3, CrossDotLength)
{
    const Vec3 vX(1, 0, 0), vY(0, 1, 0);
    Vec3 v;
    ExpectVec(*D3DXVec3Cross(&v, &vX, &vY), 0, 0, 1);
    ExpectVec(*D3DXVec3Cross(&v, &vY, &vX), 0, 0, -1);
    const Vec3 a(1, 2, 3), b(4, -5, 6);
    EXPECT_BITS(D3DXVec3Dot(&a, &b), 12.0f);
    const Vec3 c(3, 0, 4);
    EXPECT_BITS(D3DXVec3Length(&c), 5.0f);
    // The sum is rounded to a float before the root: 1 + 2^-30 is 1 in floats.
    const Vec3 d(1.0f, std::ldexp(1.0f, -15), 0.0f);
    EXPECT_BITS(D3DXVec3Length(&d), 1.0f);
}

TEST(Vec3, NormalizeCases)
{
    struct Case
    {
        Vec3 in;
        Vec3 out;
    } const cases[] = {
        {{3, 0, 4}, {0.6f, 0.0f, 0.8f}}, {{0, 0, 0}, {0, 0, 0}},
        {{1e-20f, 0, 0}, {0, 0, 0}}, // squared length underflows: zero, not NaN
        {{0, -2, 0}, {0, -1, 0}},        {{NAN, 0, 0}, {0, 0, 0}},
    };
    for (const Case& c : cases)
    {
        // Starting from nines makes a call that leaves its output unwritten fail, even where zero
        // is expected.
        Vec3 vOut(9, 9, 9);
        D3DXVec3Normalize(&vOut, &c.in);
        ExpectVec(vOut, c.out.x, c.out.y, c.out.z);
        Vec3 vInPlace = c.in;
        D3DXVec3Normalize(&vInPlace, &vInPlace);
        ExpectVec(vInPlace, vOut.x, vOut.y, vOut.z);
    }
    // (3, 0, 4) exactly as defined: multiplied by the float 1/5.
    const float r = 1.0f / 5.0f;
    Vec3 v(3, 0, 4);
    D3DXVec3Normalize(&v, &v);
    ExpectVec(v, 3.0f * r, 0.0f, 4.0f * r);
}

TEST(Matrix4, TransformsAndProducts)
{
    Matrix4 matT, matR, matS, matI;
    D3DXMatrixTranslation(&matT, 10, 0, 0);
    Vec3 v(1, 2, 3);
    ExpectVec(*D3DXVec3TransformCoord(&v, &v, &matT), 11, 2, 3);

    // A quarter turn takes +z to +x and +x to -z. The float angle is not exactly half of pi, so
    // its cosine is not quite zero and the checks need a tolerance.
    D3DXMatrixRotationY(&matR, D3DX_PI / 2);
    Vec3 vZ(0, 0, 1), vX(1, 0, 0);
    D3DXVec3TransformCoord(&vZ, &vZ, &matR);
    D3DXVec3TransformCoord(&vX, &vX, &matR);
    EXPECT_NEAR(vZ.x, 1.0f, 1e-6f);
    EXPECT_NEAR(vZ.z, 0.0f, 1e-6f);
    EXPECT_NEAR(vX.x, 0.0f, 1e-6f);
    EXPECT_NEAR(vX.z, -1.0f, 1e-6f);

    // Scale then translate: the row-vector product applies the left factor first.
    D3DXMatrixScaling(&matS, 0.5f, 0.5f, 0.5f);
    D3DXMatrixTranslation(&matT, 1, 2, 3);
    Matrix4 matW = matS * matT;
    Vec3 p(2, 2, 2);
    // 2 * 0.5 + (1, 2, 3) gives (2, 3, 4); translating first would give (1.5, 2, 2.5).
    ExpectVec(*D3DXVec3TransformCoord(&p, &p, &matW), 2, 3, 4);

    // The output may alias an operand.
    D3DXMatrixIdentity(&matI);
    Matrix4 matA = matW;
    D3DXMatrixMultiply(&matA, &matA, &matI);
    EXPECT_EQ(std::memcmp(matA.m, matW.m, sizeof matA.m), 0);
    // Here the output is the right operand, so storing elements before all the inputs are read
    // would spoil later sums.
    D3DXMatrixMultiply(&matA, &matT, &matA);
    Matrix4 matB = matT * matW;
    EXPECT_EQ(std::memcmp(matA.m, matB.m, sizeof matA.m), 0);
}

TEST(Matrix4, PerspectiveOfTheCamera)
{
    Matrix4 m;
    D3DXMatrixPerspectiveFovLH(&m, D3DX_PI / 2, 1.0f, 1.0f, 1000.0f);
    EXPECT_NEAR(m(0, 0), 1.0f, 1e-6f);
    EXPECT_EQ(m(0, 0), m(1, 1));
    EXPECT_BITS(m(2, 2), 1000.0f / 999.0f);
    EXPECT_BITS(m(3, 2), -1000.0f / 999.0f);
    EXPECT_EQ(m(2, 3), 1.0f);
    EXPECT_EQ(m(3, 3), 0.0f);
    // Near and far planes land on depths 0 and 1.
    for (float zView : {1.0f, 1000.0f})
    {
        // Row-vector product: at view depth 1000, z = (1000000 - 1000) / 999 = 1000 and w = 1000,
        // giving depth 1.
        const float z = zView * m(2, 2) + m(3, 2);
        const float w = zView * m(2, 3);
        EXPECT_NEAR(z / w, zView == 1.0f ? 0.0f : 1.0f, 1e-6f);
    }
}

TEST(Matrix4, LookAtBuildsAnOrthonormalViewAndDegeneratesToZero)
{
    const Vec3 vUp(0, 1, 0);
    {
        const Vec3 vEye(0, -1, 5), vAt(0, 0, 0);
        Matrix4 m;
        D3DXMatrixLookAtLH(&m, &vEye, &vAt, &vUp);
        // The eye maps to the origin, the target onto +z at its distance.
        Vec3 e = vEye, a = vAt;
        D3DXVec3TransformCoord(&e, &e, &m);
        D3DXVec3TransformCoord(&a, &a, &m);
        EXPECT_NEAR(e.x, 0, 1e-6f);
        EXPECT_NEAR(e.y, 0, 1e-6f);
        EXPECT_NEAR(e.z, 0, 1e-6f);
        EXPECT_NEAR(a.x, 0, 1e-6f);
        EXPECT_NEAR(a.y, 0, 1e-6f);
        EXPECT_NEAR(a.z, std::sqrt(26.0f), 1e-5f);
    }
    // In each case up and the view direction have a zero cross product, so there is no x axis to
    // normalise, nor a y axis to derive from it.
    struct Case
    {
        Vec3 vEye, vAt;
    } const degenerate[] = {
        {{1, 2, 3}, {1, 2, 3}}, // eye on the target
        {{0, 5, 0}, {0, 0, 0}}, // looking straight down, parallel to up
        {{2, 0, 2}, {2, 9, 2}}, // straight up
    };
    for (const Case& c : degenerate)
    {
        Matrix4 m;
        D3DXMatrixLookAtLH(&m, &c.vEye, &c.vAt, &vUp);
        EXPECT_FALSE(AnyNaN(m));
        // x axis (column 0) and y axis (column 1) are zero; z only when eye == at.
        for (int r = 0; r < 3; ++r)
        {
            // Plain float equality accepts -0.0f here, unlike EXPECT_BITS.
            EXPECT_EQ(m(r, 0), 0.0f);
            EXPECT_EQ(m(r, 1), 0.0f);
        }
    }
}

TEST(Scalar, RoundsTheDoubleResultOnce)
{
    for (float f : {0.0f, 1.06f, 2.06f, 3.06f, 20.0f, -7.5f, 1000.25f})
    {
        // The casts to double pick the double overloads, so the one rounding to float comes at the
        // end.
        EXPECT_BITS(SinF(f), static_cast<float>(std::sin(static_cast<double>(f))));
        EXPECT_BITS(CosF(f), static_cast<float>(std::cos(static_cast<double>(f))));
    }
    EXPECT_BITS(AcosF(-1.0f), D3DX_PI);
    // The argument is the next float above 1, outside the domain of acos: the result must be NaN,
    // not a clamped 0.
    EXPECT_TRUE(std::isnan(AcosF(1.0000001f)));
    EXPECT_BITS(SqrtF(2.0f), static_cast<float>(std::sqrt(2.0)));
    EXPECT_BITS(D3DX_PI, 3.1415927f);
}
