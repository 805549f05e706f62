// The water's heights are the same floats as the four-sine formula evaluated
// vertex by vertex gives, to the bit: the per-column and per-row terms the
// update shares must round exactly as the per-vertex terms would. Rows run
// from the first phase step to many thousand steps on, where the phase's own
// rounding matters, and over other amplitudes. (The normals are checked to the
// bit against the plain gather in tests/objects/water_test.cpp.)

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <vector>

#include "math/Scalar.h"
#include "tests/support/DeviceTest.h"
#include "water/CXSurface.h"

namespace
{

constexpr int kCells = 30;
constexpr UINT kVertices = (kCells + 1) * (kCells + 1);

float PlainHeight(float s, float t, float fPhase, float fAmp)
{
    float y = SinF(20.0f * s + fPhase) * fAmp;
    y = y + SinF(20.0f * t + fPhase) * fAmp;
    y = y + SinF(50.0f * s + fPhase + 1.0f) * (0.2f * fAmp);
    y = y + SinF(60.0f * t + fPhase + 2.0f) * (0.2f * fAmp);
    return y;
}

class WaterBits : public NullDeviceTest
{
  protected:
    void SetUp() override
    {
        NullDeviceTest::SetUp();
        CXSurface::ResetSharedState();
        seams::UseSimulatedClock(true);
        water.Create(&pDevice);
    }
    void TearDown() override
    {
        water.Release();
        CXSurface::ResetSharedState();
        seams::UseSimulatedClock(false);
        NullDeviceTest::TearDown();
    }
    CXSurface water;
};

TEST_F(WaterBits, HeightsAreThePerVertexFormulaToTheBit)
{
    struct
    {
        int iSteps;
        float fAmplitude;
    } const rows[] = {
        {1, 0.2f}, {2, 0.2f}, {17, 0.2f}, {400, 0.2f}, {6000, 0.2f}, {3, 0.0f}, {9, 0.37f},
    };
    std::vector<SurfaceVertex> vertices(kVertices);
    DWORD dwTick = 0;
    for (const auto& row : rows)
    {
        CXSurface::ResetSharedState();
        water.fAmplitude = row.fAmplitude;
        for (int n = 0; n < row.iSteps; ++n)
        {
            dwTick += 101; // every call steps
            seams::SetTickCount(dwTick);
            water.Update();
        }
        const float fPhase = CXSurface::GetWaveClock().fPhase;
        ReadBack(water.pVertexBuffer, vertices.data(), kVertices);
        int iDiffer = 0;
        for (int i = 0; i <= kCells; ++i)
            for (int j = 0; j <= kCells; ++j)
            {
                const float s = static_cast<float>(i) / kCells;
                const float t = static_cast<float>(j) / kCells;
                const SurfaceVertex& v = vertices[static_cast<std::size_t>(i * (kCells + 1) + j)];
                iDiffer += std::bit_cast<std::uint32_t>(v.position.y) !=
                           std::bit_cast<std::uint32_t>(PlainHeight(s, t, fPhase, row.fAmplitude));
                iDiffer += v.u != s || v.v != t;
            }
        EXPECT_EQ(iDiffer, 0) << row.iSteps << " steps (phase " << fPhase << "), amplitude "
                              << row.fAmplitude;
    }
}

} // namespace
