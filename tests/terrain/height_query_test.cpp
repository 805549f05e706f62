/*
 * Checks terrain heights at three levels: the segment and triangle test alone, CXHeightQuery over
 * a few hand-made triangles, and CXTerrain over small height maps. The expected heights are mostly
 * worked out from the triangles' planes. A miss answers 0, the same as ground at height 0, so
 * callers can't tell the two apart. In the terrain tests the fixture's Height asks both the
 * buckets and the scan, and requires identical bits.
 */
#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <string>

#include "terrain/CXTerrain.h"
#include "terrain/HeightQuery.h"
#include "tests/support/DeviceTest.h"
#include "tests/terrain/BmpFixture.h"

namespace
{

// The crossing point's y is found from the segment's end at 400, so it carries
// that end's rounding: a few units in the last place of 400.
constexpr float kSegmentRounding = 1e-4f;
// A vertical segment, symmetric about y = 0, so the plane y = 0 cuts it exactly halfway and the
// crossing can be compared without a tolerance.
const Vec3 kTop(2, 400, 2);
const Vec3 kBottom(2, -400, 2);

// Colour and texture coordinates stay zero; the expected heights depend on positions alone.
TerrainVertex At(float x, float y, float z)
{
    return {x, y, z, 0, 0, 0};
}

} // namespace

// The segment meets the plane at (2, 0, 2), while the triangle spans only 0 to 1 in x and z. The
// result is false, yet the point is still written, so callers must go by the return value and not
// by vHit.
TEST(LineTriangleCollision, WritesTheCrossingPointEvenWhenOutside)
{
    Vec3 vHit;
    bool bHit =
        LineTriangleCollision(Vec3(0, 0, 0), Vec3(0, 0, 1), Vec3(1, 0, 0), kTop, kBottom, &vHit);
    EXPECT_FALSE(bHit);
    EXPECT_EQ(vHit.x, 2.0f);
    EXPECT_EQ(vHit.z, 2.0f);
    EXPECT_EQ(vHit.y, 0.0f);
}

TEST(LineTriangleCollision, NeedsTheSegmentToCrossThePlaneInsideTheEdges)
{
    struct Case
    {
        const char* szName;
        Vec3 p1, p2;
        bool bHit;
    };
    // The triangle lies in the plane y = 1 and covers the ground where x <= z. Edge A-C is the
    // line x = z.
    const Vec3 vA(0, 1, 0), vB(0, 1, 4), vC(4, 1, 4);
    // The border isn't uniform: a point on edge A-C hits, corner B misses. The segment must pass
    // through the plane, so ending on it at y = 1 is a miss, and so is the last segment, which
    // lies within the plane.
    const Case cases[] = {
        {"inside", Vec3(1, 400, 2), Vec3(1, -400, 2), true},
        {"on the edge A-C", Vec3(2, 400, 2), Vec3(2, -400, 2), true},
        {"just outside A-C, within the tolerance", Vec3(2.0001f, 400, 2), Vec3(2.0001f, -400, 2),
         true},
        {"outside A-C", Vec3(2.1f, 400, 2), Vec3(2.1f, -400, 2), false},
        {"on corner B", Vec3(0, 400, 4), Vec3(0, -400, 4), false},
        {"both ends above the plane", Vec3(1, 400, 2), Vec3(1, 2, 2), false},
        {"one end on the plane", Vec3(1, 400, 2), Vec3(1, 1, 2), false},
        {"parallel to the plane", Vec3(-5, 1, 2), Vec3(5, 1, 2), false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.szName);
        // Starts away from the expected y of 1, so a hit that failed to write the point would be
        // noticed.
        Vec3 vHit(7, 7, 7);
        EXPECT_EQ(LineTriangleCollision(vA, vB, vC, c.p1, c.p2, &vHit), c.bHit);
        if (c.bHit)
        {
            EXPECT_NEAR(vHit.y, 1.0f, kSegmentRounding);
        }
    }
}

// Two triangles over the same ground at different heights: the one earlier in
// the index list answers, in the scan and through the buckets alike.
TEST(HeightQuery, TheFirstHitInIndexOrderWins)
{
    const TerrainVertex vertices[] = {At(0, 1, 0), At(0, 1, 4), At(4, 1, 4),
                                      At(0, 2, 0), At(0, 2, 4), At(4, 2, 4)};
    struct Case
    {
        WORD indices[6];
        float fExpected;
    };
    // Swapping the two triangles in the index list changes the answer from 1 to 2, so neither the
    // higher nor the lower surface is preferred. At z = 2 the first corner has weight 1/2, so
    // pulling the upper one from 2 to 1.998 lowers the plane by 0.001, well inside the tolerance.
    for (const Case& c : {Case{{0, 1, 2, 3, 4, 5}, 1.0f}, Case{{3, 4, 5, 0, 1, 2}, 2.0f}})
    {
        CXHeightQuery query;
        query.Build(vertices, 6, c.indices, 2, 4, 4);
        for (const Vec3& vPoint : {Vec3(1, 0, 3), Vec3(2, 0, 2)})
        {
            // The pulled first corner tilts each plane by up to 0.001.
            EXPECT_NEAR(query.ScanHeight(vPoint), c.fExpected, 0.002f);
            EXPECT_NEAR(query.Height(vPoint), c.fExpected, 0.002f);
        }
    }
}

TEST(HeightQuery, AnEmptyQueryAnswersZero)
{
    CXHeightQuery query;
    EXPECT_EQ(query.Height(Vec3(0, 0, 0)), 0.0f);
    EXPECT_EQ(query.ScanHeight(Vec3(0, 0, 0)), 0.0f);
}

namespace
{

class TerrainHeightTest : public NullDeviceTest
{
  protected:
    void TearDown() override
    {
        // The mesh was made with the fixture's device, so it goes before the base class tears
        // down.
        terrain.Release();
        NullDeviceTest::TearDown();
    }

    void Create(int iWidth, int iHeight, const Bytes& samples)
    {
        const std::string szPath = files.Write("height.bmp", Bmp8(iWidth, iHeight, samples));
        // none.bmp is not written, so Create must succeed without a colour map file.
        ASSERT_TRUE(terrain.Create(&pDevice, szPath.c_str(), files.Path("none.bmp").c_str(), 1.0f,
                                   1.0f, 9.0f));
    }

    // Every answer comes through the buckets; the scan must agree to the bit.
    float Height(float x, float z)
    {
        // Comparing bits also tells 0.0 from -0.0, which == would treat as equal.
        const float fHeight = terrain.GetHeightAt(x, z);
        EXPECT_EQ(std::bit_cast<std::uint32_t>(fHeight),
                  std::bit_cast<std::uint32_t>(terrain.GetHeightAtByScan(x, z)))
            << "at " << x << ", " << z;
        return fHeight;
    }

    TempFiles files;
    CXTerrain terrain;
};

} // namespace

// The all-255 2 × 2 map: the first corner of each triangle sits at
// 0.999 × 9 = 8.991, the others at 9.
TEST_F(TerrainHeightTest, TheTwoByTwoHillAnswersFromTheTrianglesPlanes)
{
    Create(2, 2, Filled(4, 255));
    struct Case
    {
        const char* szName;
        float x, z, fHeight;
    };
    // At (0.25, 0.75) the first triangle gives 8.991 + 0.009 × 0.75 = 8.99775, while the second
    // one's plane would give 8.99325. The gap of 0.0045 is far wider than the tolerance, so
    // answering from the wrong triangle fails.
    const Case cases[] = {
        {"first triangle, y = 8.991 + 0.009 z", 0.25f, 0.75f, 8.99775f},
        {"second triangle, y = 8.991 + 0.009 x", 0.75f, 0.25f, 8.99775f},
        {"on the diagonal both share", 0.75f, 0.75f, 8.99775f},
        {"on the diagonal, nearer the first corner", 0.25f, 0.25f, 8.99325f},
        {"on the far edge", 0.5f, 1.0f, 9.0f},
        {"on the far corner, which no triangle pulls: a miss", 1.0f, 1.0f, 0.0f},
        {"left of the map", -0.01f, 0.5f, 0.0f},
        {"below the map", 0.5f, -0.01f, 0.0f},
        {"right of the map", 1.01f, 0.5f, 0.0f},
        {"beyond the last row", 0.5f, 1.01f, 0.0f},
        {"far away", 100.0f, -250.0f, 0.0f},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.szName);
        EXPECT_NEAR(Height(c.x, c.z), c.fHeight, kSegmentRounding);
    }
}

// The map spans x 0 to 4 and z 0 to 3, so the probes fall inside, on the border and outside. The
// expected value can't show which of them hit, but Height still compares buckets and scan at each.
TEST_F(TerrainHeightTest, AFlatMapAtZeroAnswersZeroHitOrMiss)
{
    Create(5, 4, Filled(20, 0));
    for (const float x : {-1.0f, 0.0f, 0.3f, 1.0f, 2.5f, 4.0f, 9.0f})
        for (const float z : {-1.0f, 0.0f, 0.7f, 3.0f, 3.5f})
            EXPECT_NEAR(Height(x, z), 0.0f, kSegmentRounding) << x << ", " << z;
}

// World (x, z) reads the map at own-frame (x + 16, z + 13), whatever the y.
TEST_F(TerrainHeightTest, TheScenesPositionShiftsTheQuery)
{
    Bytes samples;
    for (int i = 0; i < 33 * 27; ++i)
        samples.push_back(static_cast<std::uint8_t>((i * 37) % 256));
    Create(33, 27, samples);
    CXTerrain moved;
    // Reads the file that Create wrote just above, so both terrains share one map and differ only
    // in position.
    const std::string szPath = files.Path("height.bmp");
    ASSERT_TRUE(moved.Create(&pDevice, szPath.c_str(), files.Path("none.bmp").c_str(), 1, 1, 9));
    moved.SetPosition(-16.0f, 0.0f, -13.0f);
    for (const Vec3& v : {Vec3(0.25f, 0, 0.5f), Vec3(-15.5f, 0, -12.75f), Vec3(15.9f, 0, 12.1f),
                          Vec3(3.0f, 0, 4.5f)})
    {
        const float fHeight = moved.GetHeightAt(v.x, v.z);
        EXPECT_GT(fHeight, 0.0f);
        // World (-15.5, -12.75), for instance, must equal the unmoved terrain at (0.5, 0.25).
        EXPECT_EQ(fHeight, Height(v.x + 16.0f, v.z + 13.0f));
        EXPECT_EQ(moved.GetHeight(Vec3(v.x, 1000.0f, v.z)), fHeight);
        EXPECT_EQ(moved.GetHeight(Vec3(v.x, -3.0f, v.z)), fHeight);
    }
    // In the map's own frame these are x = -0.5 and z = 26.5, just past its range of 0 to 32 by 0
    // to 26.
    EXPECT_EQ(moved.GetHeightAt(-16.5f, 0.0f), 0.0f);
    EXPECT_EQ(moved.GetHeightAt(0.0f, 13.5f), 0.0f);
    // TearDown releases only the fixture's terrain, so this second one is released here.
    moved.Release();
}
