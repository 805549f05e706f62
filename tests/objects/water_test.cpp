/*
 * Checks the water grid, its texture handling, the wave clock and the heights and normals that
 * Update writes. The tests drive time themselves: UpdateAt sets a simulated tick and calls Update,
 * and the buffers are then copied back for comparison. The wave clock is shared through the class
 * rather than held by one object, so SetUp resets it before creating the water. Many results are
 * compared exactly, so the expected values repeat the same float operations in the same order.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "math/Scalar.h"
#include "tests/support/DeviceTest.h"
#include "water/CXSurface.h"

#ifndef SKERRY_TEST_MEDIA
#error "SKERRY_TEST_MEDIA names the repository's media folder"
#endif

namespace
{

// 31 by 31 vertices enclose 30 by 30 cells, each with two triangles: 900 * 6 = 5400 indices.
constexpr UINT kVertices = 961;
constexpr UINT kIndices = 5400;
const char* const kOcean = SKERRY_TEST_MEDIA "/ocean/ocean.jpg";

class Water : public NullDeviceTest
{
  protected:
    void SetUp() override
    {
        NullDeviceTest::SetUp();
        CXSurface::ResetSharedState();
        seams::UseSimulatedClock(true);
        seams::SetTickCount(0);
        ASSERT_TRUE(water.Create(&pDevice));
    }
    void TearDown() override
    {
        water.Release();
        seams::UseSimulatedClock(false);
        NullDeviceTest::TearDown();
    }

    // Returns a copy, so a snapshot taken before an Update stays valid for comparison after it.
    std::vector<SurfaceVertex> Vertices()
    {
        std::vector<SurfaceVertex> v(kVertices);
        ReadBack(water.pVertexBuffer, v.data(), kVertices);
        return v;
    }
    std::vector<WORD> Indices()
    {
        std::vector<WORD> v(kIndices);
        ReadBack(water.pIndexBuffer, v.data(), kIndices);
        return v;
    }
    void UpdateAt(DWORD dwTick)
    {
        seams::SetTickCount(dwTick);
        water.Update();
    }

    CXSurface water;
};

TEST_F(Water, GridCornersAndFirstStepAfterCreate)
{
    struct Row
    {
        UINT k;
        float x, z, u, v;
    };
    // Vertex k is i * 31 + j, with i along x and j along z, 2 units apart. Vertex 31 is therefore
    // (1, 0), at x = -30 + 2 and u = 1/30. The height and normal of 0.1 are starting values that
    // the first Update replaces.
    const Row rows[] = {
        {0, -30, -30, 0, 0},
        {30, -30, 30, 0, 1},
        {31, -28, -30, 1.0f / 30, 0},
        {960, 30, 30, 1, 1},
    };
    const std::vector<SurfaceVertex> v = Vertices();
    for (const Row& r : rows)
    {
        SCOPED_TRACE(r.k);
        EXPECT_FLOAT_EQ(v[r.k].position.x, r.x);
        EXPECT_EQ(v[r.k].position.y, 0.1f);
        EXPECT_FLOAT_EQ(v[r.k].position.z, r.z);
        EXPECT_EQ(v[r.k].u, r.u);
        EXPECT_EQ(v[r.k].v, r.v);
        EXPECT_EQ(v[r.k].normal.y, 0.1f);
    }
    EXPECT_TRUE(HoldsExactly(water.pVertexBuffer, kVertices * 32));
    EXPECT_TRUE(HoldsExactly(water.pIndexBuffer, kIndices * 2));
}

TEST_F(Water, IndexListStartsAndEndsWithItsCells)
{
    const std::vector<WORD> idx = Indices();
    // A cell whose first vertex is a uses a, a + 32, a + 1 and then a, a + 31, a + 32, so both
    // triangles share the diagonal from a to a + 32. The last cell starts at 29 * 31 + 29 = 928.
    const WORD first[6] = {0, 32, 1, 0, 31, 32};
    const WORD last[6] = {928, 960, 929, 928, 959, 960};
    for (int k = 0; k < 6; ++k)
    {
        EXPECT_EQ(idx[k], first[k]) << k;
        EXPECT_EQ(idx[kIndices - 6 + k], last[k]) << k;
    }
}

TEST_F(Water, TrianglesPerVertexByPlaceOnTheGrid)
{
    std::vector<int> count(kVertices, 0);
    for (WORD k : Indices())
        ++count[k];
    struct Row
    {
        int i, j, n;
    };
    // Corners differ because each cell is cut the same way: the diagonal ends in (0, 0) and (30,
    // 30), which get two triangles, and misses the other two, which get one. These counts are also
    // the divisors when the normals are averaged.
    const Row rows[] = {{0, 0, 2},  {30, 30, 2}, {0, 30, 1},  {30, 0, 1},  {0, 15, 3},
                        {15, 0, 3}, {30, 15, 3}, {15, 30, 3}, {15, 15, 6}, {1, 1, 6}};
    for (const Row& r : rows)
        EXPECT_EQ(count[r.i * 31 + r.j], r.n) << "vertex (" << r.i << ", " << r.j << ")";
}

TEST_F(Water, NullAddressCreatesNothing)
{
    CXSurface other;
    EXPECT_FALSE(other.Create(nullptr));
    EXPECT_EQ(other.pDevice, nullptr);
    EXPECT_EQ(other.pVertexBuffer, nullptr);
    EXPECT_EQ(other.pIndexBuffer, nullptr);
    EXPECT_EQ(other.pTexture, nullptr);
}

TEST_F(Water, TextureErrorIsTheMessageTextAfterTheOldOneIsReleased)
{
    water.SetTexture(kOcean);
    ASSERT_NE(water.pTexture, nullptr);
    const int iWithTexture = seams::LiveDeviceObjects();

    water.SetTexture(nullptr);
    EXPECT_NE(water.pTexture, nullptr) << "a null path keeps the texture";

    std::string szError;
    try
    {
        // The old texture is gone before the new one is loaded, so a failed load leaves none and
        // one device object fewer.
        water.SetTexture("media\\ocean\\no-such-image.jpg");
    }
    catch (const char* szThrown)
    {
        szError = szThrown;
    }
    EXPECT_EQ(szError, " Error Setting Texture In 'CXSurface::SetTexture(..)'");
    EXPECT_EQ(water.pTexture, nullptr);
    EXPECT_EQ(seams::LiveDeviceObjects(), iWithTexture - 1);

    // Without a device the call returns before it tries to load, so the bad path raises nothing.
    CXSurface notCreated;
    EXPECT_NO_THROW(notCreated.SetTexture("media\\ocean\\no-such-image.jpg"));
}

TEST_F(Water, ReleaseTwiceReleasesOnce)
{
    water.SetTexture(kOcean);
    water.Release();
    EXPECT_EQ(seams::LiveDeviceObjects(), iBaseObjects);
    // A second release of the same objects would take the count below the base.
    water.Release();
    EXPECT_EQ(seams::LiveDeviceObjects(), iBaseObjects);
}

// The clock as a table of frames: the tick each frame reads, and the phase and
// due tick it leaves. Phases accumulate in floats, one 0.06 per step.
TEST_F(Water, PhaseClockStepsStrictlyAfterTheDueTickAndWraps)
{
    struct Frame
    {
        DWORD dwTick;
        int iSteps;
        DWORD dwNextTick;
        const char* szWhy;
    };
    // A step is taken when the tick is greater than the due tick, and the next due tick is the
    // tick read plus 100. In the wrapping row 0xFFFFFFF0 is 16 short of the wrap, so adding 100
    // gives 84.
    const Frame run[] = {
        {0, 0, 0, "0 is not after the start due tick 0"},
        {1000, 1, 1100, "the first frame after start steps"},
        {1050, 1, 1100, "too early"},
        {1100, 1, 1100, "exactly due is not past due"},
        {1101, 2, 1201, "one past due steps"},
        {1701, 3, 1801, "a 500 ms frame takes one step, due from the tick read"},
        {0xFFFFFFF0u, 4, 84, "now + 100 wraps like the counter"},
        {84, 4, 84, "after the wrap, exactly due"},
        {85, 5, 185, "after the wrap, past due"},
    };
    float fPhase = 1.0f;
    int iSteps = 0;
    for (const Frame& f : run)
    {
        UpdateAt(f.dwTick);
        // The phase is added up step by step, as the clock does it. 1 + 5 * 0.06 in one expression
        // could round to another float. iSteps carries on from row to row, so a row without a step
        // adds nothing.
        for (; iSteps < f.iSteps; ++iSteps)
            fPhase = fPhase + 0.06f;
        EXPECT_EQ(CXSurface::GetWaveClock().fPhase, fPhase) << f.szWhy;
        EXPECT_EQ(CXSurface::GetWaveClock().dwNextTick, f.dwNextTick) << f.szWhy;
    }
}

TEST_F(Water, HeightOfTheFirstVertexAtPhase106)
{
    // Tick 1 is the earliest that lies after the starting due tick of 0, so exactly one step is
    // taken.
    UpdateAt(1);
    ASSERT_EQ(CXSurface::GetWaveClock().fPhase, 1.06f);
    const float y = Vertices()[0].position.y;
    // Two waves of 0.2 and two of 0.04 add up: 0.4 * sin(1.06) = 0.349, 0.04 * sin(2.06) = 0.035
    // and 0.04 * sin(3.06) = 0.003. This checks the formula against a worked number; the exact
    // comparison below checks the rounding.
    EXPECT_NEAR(y, 0.3875, 5e-5);
    // Each argument and each partial sum rounded to a float, as defined.
    const float fPhase = 1.0f + 0.06f;
    float fExpect = SinF(fPhase) * 0.2f;
    fExpect = fExpect + SinF(fPhase) * 0.2f;
    fExpect = fExpect + SinF(fPhase + 1.0f) * (0.2f * 0.2f);
    fExpect = fExpect + SinF(fPhase + 2.0f) * (0.2f * 0.2f);
    EXPECT_EQ(y, fExpect);
}

TEST_F(Water, UpdateMovesOnlyHeightsAndRepeatsWhenNoStepIsDue)
{
    const std::vector<SurfaceVertex> before = Vertices();
    UpdateAt(1);
    const std::vector<SurfaceVertex> first = Vertices();
    // The step at tick 1 made 101 the next due tick. Update still runs, and at an unchanged phase
    // it must give the same heights and normals bit for bit.
    UpdateAt(100); // 99 ms later: no step
    const std::vector<SurfaceVertex> second = Vertices();
    // Both start outside the range of the waves, so the first vertex replaces them.
    float fMin = 1.0f, fMax = -1.0f;
    for (UINT k = 0; k < kVertices; ++k)
    {
        SCOPED_TRACE(k);
        EXPECT_EQ(first[k].position.x, before[k].position.x);
        EXPECT_EQ(first[k].position.z, before[k].position.z);
        EXPECT_EQ(first[k].u, before[k].u);
        EXPECT_EQ(first[k].v, before[k].v);
        EXPECT_EQ(0, std::memcmp(&first[k], &second[k], sizeof(SurfaceVertex)));
        fMin = std::min(fMin, first[k].position.y);
        fMax = std::max(fMax, first[k].position.y);
    }
    // 0.48 is the sum of the four amplitudes, 0.2 + 0.2 + 0.04 + 0.04, which the waves reach only
    // if they all peak together.
    EXPECT_GE(fMin, -0.48f);
    EXPECT_LE(fMax, 0.48f);
    EXPECT_LT(fMin, 0.0f) << "the waves rise and fall across the grid";
}

TEST_F(Water, CalmSurfaceHasNormalsFourUp)
{
    // Zero amplitude flattens the small waves too, since their size is the amplitude squared.
    water.fAmplitude = 0.0f;
    UpdateAt(1);
    for (const SurfaceVertex& v : Vertices())
    {
        EXPECT_EQ(v.position.y, 0.0f);
        EXPECT_EQ(v.normal.x, 0.0f);
        // The edges of a flat cell are 2 long, so the cross product of two triangle sides has
        // length 2 * 2 = 4. It is not normalised, and the mean of equal vectors is the same for
        // any number of triangles.
        EXPECT_EQ(v.normal.y, 4.0f);
        EXPECT_EQ(v.normal.z, 0.0f);
    }
}

// Checked against a gather over the triangles of each vertex, in index order,
// with a true division by the count: a reciprocal product (or no division)
// differs in the last bit on the moving surface.
TEST_F(Water, NormalsAreTheMeanOfTheUnnormalisedFaceNormals)
{
    UpdateAt(1);
    const std::vector<SurfaceVertex> v = Vertices();
    const std::vector<WORD> idx = Indices();
    for (UINT k = 0; k < kVertices; ++k)
    {
        Vec3 vSum(0, 0, 0);
        int n = 0;
        for (UINT t = 0; t < kIndices; t += 3)
        {
            // The triangle is skipped unless k is one of its corners. Going through the triangles
            // in index order matters, because a float sum depends on the order of its terms.
            if (idx[t] != k && idx[t + 1] != k && idx[t + 2] != k)
                continue;
            const Vec3 v1 = v[idx[t + 1]].position - v[idx[t]].position;
            const Vec3 v2 = v[idx[t + 2]].position - v[idx[t]].position;
            Vec3 vFace;
            // v2 comes first so that the normal points up. On a flat cell the first triangle has
            // v2 = (0, 0, 2) and v1 = (2, 0, 2), which gives (0, 4, 0); swapped, it would be -4.
            D3DXVec3Cross(&vFace, &v2, &v1);
            vSum += vFace;
            ++n;
        }
        SCOPED_TRACE(k);
        // n is 1, 2, 3 or 6 depending on the vertex's place on the grid, and never 0, because each
        // vertex belongs to some triangle.
        EXPECT_EQ(v[k].normal.x, vSum.x / n);
        EXPECT_EQ(v[k].normal.y, vSum.y / n);
        EXPECT_EQ(v[k].normal.z, vSum.z / n);
    }
}

TEST_F(Water, DrawsTheGridUnlitWithTheTextureAlone)
{
    water.SetTexture(kOcean);
    seams::DrawRecord records[2];
    seams::StartTrace(records, 2);
    // No Update has run yet, so this draws the grid as Create left it.
    water.Render();
    ASSERT_EQ(seams::TraceCount(), 1u);
    const seams::DrawRecord& r = records[0];
    EXPECT_EQ(r.ePrimitive, D3DPT_TRIANGLELIST);
    EXPECT_TRUE(r.bIndexed);
    EXPECT_EQ(r.iNumVertices, 961u);
    EXPECT_EQ(r.iPrimitiveCount, 1800u);
    // 274 is 256 + 16 + 2: one texture coordinate pair, a normal and a position, 8 + 12 + 12 = 32
    // bytes.
    EXPECT_EQ(r.dwFVF, 274u);
    EXPECT_EQ(r.iStride, 32u);
    EXPECT_EQ(r.pTexture, water.pTexture);
    EXPECT_EQ(r.states.dwColourOp, D3DTOP_SELECTARG1);
    EXPECT_EQ(r.states.dwColourArg1, D3DTA_TEXTURE);
    EXPECT_EQ(r.states.dwLighting, 0u);
    EXPECT_EQ(r.states.dwCullMode, D3DCULL_NONE);
    EXPECT_EQ(r.states.dwZEnable, 1u);
    EXPECT_EQ(r.states.dwFillMode, D3DFILL_SOLID);
    for (int e = 0; e < 16; ++e)
        EXPECT_EQ(r.matWorld.m[e], e % 5 == 0 ? 1.0f : 0.0f) << e;
}

} // namespace
