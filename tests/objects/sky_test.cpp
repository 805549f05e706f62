/*
 * Checks where the six sky faces lie, which image each one receives and the states it draws with.
 * Most tests build the box through one helper that lets at most one image load, so the single
 * non-null texture shows which face a parameter reached. Positions and texture coordinates are
 * then read back from that face's own vertex buffer, and a draw trace covers Render. TearDown
 * releases the box again even where a test has already done so, and so relies on a repeated
 * Release being harmless.
 */
#include <gtest/gtest.h>

#include <set>
#include <tuple>

#include "sky/CXSkyBox.h"
#include "tests/support/DeviceTest.h"

#ifndef SKERRY_TEST_MEDIA
#error "SKERRY_TEST_MEDIA names the repository's media folder"
#endif

namespace
{

const char* const kImage = SKERRY_TEST_MEDIA "/skybox/front.jpg";
const char* const kMissing = "media\\skybox\\no-such-image.jpg";

class Sky : public NullDeviceTest
{
  protected:
    void TearDown() override
    {
        sky.Release();
        NullDeviceTest::TearDown();
    }

    // The scene's box, with only the image in parameter slot iSlot (front,
    // back, left, right, top, bottom) loadable; -1 for none.
    void CreateWithOnly(int iSlot, float fW = 100, float fH = 100, float fD = 100)
    {
        const char* sz[6];
        for (int i = 0; i < 6; ++i)
            sz[i] = i == iSlot ? kImage : kMissing;
        // Create must succeed even though at least five images fail to load. The centre is at
        // height 49, so with the default height of 100 the box runs from y = -1 to y = 99.
        ASSERT_TRUE(
            sky.Create(&pDevice, sz[0], sz[1], sz[2], sz[3], sz[4], sz[5], 0, 49, 0, fW, fH, fD));
    }

    // The array is passed by reference with its length, so a buffer of any size but six does not
    // compile.
    void Face(int iFace, SkyVertex (&vv)[6]) { ReadBack(sky.pVertexBuffers[iFace], vv, 6); }

    CXSkyBox sky;
};

// Which face each image parameter lands on, and where that face lies: the
// image passed as right is on x = X0, the one passed as left on x = X1.
TEST_F(Sky, EachImageLiesOnItsPlaneAndTheBoxSpansTheScene)
{
    struct Row
    {
        int iSlot;
        const char* szName;
        int iFace;
        int iAxis;
        float fPlane;
    };
    // Slots and faces differ from the third on: slot 2 goes to face 3, slot 3 to face 2, and slots
    // 4 and 5 swap as well. The planes are the centre plus or minus half the extent, such as 49 +
    // 50 = 99 for the top.
    const Row rows[] = {
        {0, "front", 0, 2, 50},  {1, "back", 1, 2, -50}, {2, "left", 3, 0, 50},
        {3, "right", 2, 0, -50}, {4, "top", 5, 1, 99},   {5, "bottom", 4, 1, -1},
    };
    for (const Row& r : rows)
    {
        SCOPED_TRACE(r.szName);
        CreateWithOnly(r.iSlot);
        for (int i = 0; i < 6; ++i)
            EXPECT_EQ(sky.pTextures[i] != nullptr, i == r.iFace) << "face " << i;
        SkyVertex vv[6];
        Face(r.iFace, vv);
        for (const SkyVertex& v : vv)
        {
            const float p[3] = {v.x, v.y, v.z};
            EXPECT_EQ(p[r.iAxis], r.fPlane);
            for (int a = 0; a < 3; ++a)
            {
                EXPECT_GE(p[a], a == 1 ? -1.0f : -50.0f);
                EXPECT_LE(p[a], a == 1 ? 99.0f : 50.0f);
            }
        }
        // Empties the box, so the next row's textures come from its own Create alone.
        sky.Release();
    }
}

// With unequal extents each face still covers its whole rectangle: the two
// triangles together use its four corners and share one diagonal. The side
// images stand upright: v = 0 along the top edge.
TEST_F(Sky, EveryFaceIsAWholeRectangleWithUprightSides)
{
    // Three different extents expose a swapped axis. Half of each gives x = 15, z = 55 and y = 49
    // - 35 = 14 to 49 + 35 = 84.
    CreateWithOnly(-1, 30, 70, 110);
    for (int f = 0; f < 6; ++f)
    {
        SCOPED_TRACE(f);
        SkyVertex vv[6];
        Face(f, vv);
        // Corners are compared as exact floats: a corner that differed between the two triangles
        // by one rounding would count as a fifth.
        std::set<std::tuple<float, float, float>> corners, first, second;
        for (int k = 0; k < 6; ++k)
        {
            corners.insert({vv[k].x, vv[k].y, vv[k].z});
            (k < 3 ? first : second).insert({vv[k].x, vv[k].y, vv[k].z});
        }
        EXPECT_EQ(corners.size(), 4u);
        EXPECT_EQ(first.size(), 3u);
        EXPECT_EQ(second.size(), 3u);
        int iShared = 0;
        for (const auto& c : first)
            iShared += static_cast<int>(second.count(c));
        EXPECT_EQ(iShared, 2);
        for (const SkyVertex& v : vv)
        {
            EXPECT_TRUE(v.x == -15 || v.x == 15);
            EXPECT_TRUE(v.y == 14 || v.y == 84);
            EXPECT_TRUE(v.z == -55 || v.z == 55);
            // Faces 4 and 5 are horizontal and have no top edge, so the rule is for the sides.
            if (f < 4)
            {
                EXPECT_EQ(v.v == 0.0f, v.y == 84.0f);
            }
        }
    }
}

TEST_F(Sky, SixDrawsInFaceOrderInTheInheritedFillMode)
{
    CreateWithOnly(0);
    // Both states are set before Render, so the records show whether the sky leaves them alone.
    pDevice->SetRenderState(D3DRS_FILLMODE, D3DFILL_WIREFRAME);
    pDevice->SetRenderState(D3DRS_ZENABLE, TRUE);
    seams::DrawRecord records[8];
    seams::StartTrace(records, 8);
    sky.Render();
    ASSERT_EQ(seams::TraceCount(), 6u);
    for (int i = 0; i < 6; ++i)
    {
        SCOPED_TRACE(i);
        const seams::DrawRecord& r = records[i];
        EXPECT_EQ(r.ePrimitive, D3DPT_TRIANGLELIST);
        EXPECT_FALSE(r.bIndexed);
        EXPECT_EQ(r.iPrimitiveCount, 2u);
        EXPECT_EQ(r.pStream, sky.pVertexBuffers[i]);
        EXPECT_EQ(r.pTexture, sky.pTextures[i]);
        // 0x102 is a position plus one pair of texture coordinates, 12 + 8 = 20 bytes.
        EXPECT_EQ(r.dwFVF, 0x102u);
        EXPECT_EQ(r.iStride, 20u);
        EXPECT_EQ(r.states.dwLighting, 0u);
        EXPECT_EQ(r.states.dwColourOp, D3DTOP_SELECTARG1);
        EXPECT_EQ(r.states.dwColourArg1, D3DTA_TEXTURE);
        EXPECT_EQ(r.states.dwFillMode, D3DFILL_WIREFRAME);
        EXPECT_EQ(r.states.dwZEnable, 1u);
        // Elements 0, 5, 10 and 15 are the diagonal. The world matrix is the identity because the
        // vertices already hold scene coordinates.
        for (int e = 0; e < 16; ++e)
            EXPECT_EQ(r.matWorld.m[e], e % 5 == 0 ? 1.0f : 0.0f) << e;
    }
    EXPECT_NE(records[0].pTexture, nullptr);
    // Face 1 draws straight after the textured face 0, so a null here also shows that the earlier
    // texture is not carried over.
    EXPECT_EQ(records[1].pTexture, nullptr) << "a face whose image failed draws untextured";
}

TEST_F(Sky, NullAddressCreatesNothingAndReleaseTwiceIsSafe)
{
    CXSkyBox other;
    EXPECT_FALSE(
        other.Create(nullptr, kImage, kImage, kImage, kImage, kImage, kImage, 0, 0, 0, 1, 1, 1));
    other.Render();
    other.Release();
    CreateWithOnly(2);
    // The second Release of this box is the one in TearDown.
    sky.Release();
    EXPECT_EQ(seams::LiveDeviceObjects(), iBaseObjects);
}

} // namespace
