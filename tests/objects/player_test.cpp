/*
 * Checks the ball's geometry and draw state, then the camera's easing, transforms and heading. The
 * ball tests read the vertex and index buffers back after Create, or trace a Render and inspect
 * the recorded states and world matrix. The camera tests read and write its public vectors
 * directly. Its view and projection can be seen only through a draw, so one test draws a ball
 * after Update to capture them.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "math/Matrix4.h"
#include "math/Scalar.h"
#include "player/CXCamera.h"
#include "player/CXSphere.h"
#include "tests/support/DeviceTest.h"

namespace
{

// The ball has 16 rows of 13 vertices, 208 in all, with vertex (i, j) at i * 13 + j. Its 15 bands
// of 26 indices make 390.
class Ball : public NullDeviceTest
{
  protected:
    void SetUp() override
    {
        NullDeviceTest::SetUp();
        ball.Create(&pDevice);
    }
    void TearDown() override
    {
        ball.Release();
        NullDeviceTest::TearDown();
    }
    CXSphere ball;
};

TEST_F(Ball, ColourRampRunsOnceOverAllVertices)
{
    std::vector<SphereVertex> v(208);
    ReadBack(ball.pVertexBuffer, v.data(), 208);
    struct Row
    {
        int k;
        DWORD dwColour;
    };
    // The values fit steps of 0.02 in red, -0.015 in green and 0.01 in blue per vertex, clamped to
    // 0..1. At vertex 12 blue is 0.12 * 255 = 30.6, which rounds to 0x1F. Vertices 12 and 13 lie
    // on either side of a row end, so a ramp that restarted with each row would fail at 13.
    const Row rows[] = {{0, 0xFF00FF00}, {1, 0xFF05FB03}, {12, 0xFF3DD11F}, {13, 0xFF42CD21}};
    for (const Row& r : rows)
        EXPECT_EQ(v[r.k].diffuse, r.dwColour) << "vertex " << r.k;
    for (int k = 100; k < 208; ++k)
        EXPECT_EQ(v[k].diffuse, 0xFFFF00FFu) << "vertex " << k;
    EXPECT_NE(v[99].diffuse, 0xFFFF00FFu) << "blue saturates at vertex 100, not before";
}

TEST_F(Ball, PolesSeamAndIndexStrip)
{
    std::vector<SphereVertex> v(208);
    ReadBack(ball.pVertexBuffer, v.data(), 208);
    for (int j = 0; j <= 12; ++j)
    {
        SCOPED_TRACE(j);
        EXPECT_NEAR(v[j].position.y, 1.0f, 1e-6f);
        EXPECT_NEAR(v[195 + j].position.y, -1.0f, 1e-6f);
        EXPECT_NEAR(v[195 + j].position.x, 0.0f, 1e-6f);
    }
    // The last column repeats the first, which closes the sphere.
    for (int i = 0; i <= 15; ++i)
    {
        EXPECT_NEAR(v[i * 13 + 12].position.x, v[i * 13].position.x, 1e-6f) << "row " << i;
        EXPECT_NEAR(v[i * 13 + 12].position.z, v[i * 13].position.z, 1e-6f) << "row " << i;
    }

    std::vector<WORD> idx(390);
    ReadBack(ball.pIndexBuffer, idx.data(), 390);
    const WORD first[] = {0, 13, 1, 14};
    // The strip needs no restart between bands. Triangle 12, 25, 13 has no area, because 25 and 13
    // are the two ends of row 1 and share a position; the same holds for 25, 13, 26.
    const WORD seam[] = {12, 25, 13, 26}; // one band runs straight into the next
    for (int k = 0; k < 4; ++k)
    {
        EXPECT_EQ(idx[k], first[k]);
        EXPECT_EQ(idx[24 + k], seam[k]);
    }
    EXPECT_EQ(idx[388], 194);
    EXPECT_EQ(idx[389], 207);
    EXPECT_EQ(*std::max_element(idx.begin(), idx.end()), 207);
    EXPECT_TRUE(HoldsExactly(ball.pVertexBuffer, 208 * 28));
    EXPECT_TRUE(HoldsExactly(ball.pIndexBuffer, 390 * 2));
}

TEST_F(Ball, OneUnlitStripScaledAboutItsCentreThenMoved)
{
    ball.SetScale(0.5f);
    ball.SetPosition(1, 2, 3);
    // Set to something other than solid, so a ball that chose its own fill mode would be noticed.
    pDevice->SetRenderState(D3DRS_FILLMODE, D3DFILL_WIREFRAME);
    seams::DrawRecord records[2];
    seams::StartTrace(records, 2);
    ball.Render();
    ASSERT_EQ(seams::TraceCount(), 1u);
    const seams::DrawRecord& r = records[0];
    EXPECT_EQ(r.ePrimitive, D3DPT_TRIANGLESTRIP);
    // A strip of 390 indices gives 390 - 2 triangles.
    EXPECT_EQ(r.iPrimitiveCount, 388u);
    EXPECT_EQ(r.iNumVertices, 208u);
    // 82 is 2 + 16 + 64: position, normal and diffuse colour, which take 12 + 12 + 4 = 28 bytes.
    EXPECT_EQ(r.dwFVF, 82u);
    EXPECT_EQ(r.iStride, 28u);
    EXPECT_EQ(r.states.dwLighting, 0u);
    EXPECT_EQ(r.states.dwColourOp, D3DTOP_SELECTARG1);
    EXPECT_EQ(r.states.dwColourArg1, D3DTA_DIFFUSE);
    EXPECT_EQ(r.states.dwCullMode, D3DCULL_NONE);
    EXPECT_EQ(r.states.dwFillMode, D3DFILL_WIREFRAME) << "the ball inherits the fill mode";
    // The top pole lands half a unit above the centre.
    const Vec3 vTop(0, 1, 0);
    Vec3 vOut;
    // Scaling first gives (0, 0.5, 0) + (1, 2, 3) = (1, 2.5, 3). Moving first would give (0.5,
    // 1.5, 1.5).
    D3DXVec3TransformCoord(&vOut, &vTop, &r.matWorld);
    EXPECT_EQ(vOut.x, 1.0f);
    EXPECT_EQ(vOut.y, 2.5f);
    EXPECT_EQ(vOut.z, 3.0f);
}

TEST_F(Ball, NullAddressOrReleaseTwiceIsHarmless)
{
    CXSphere other;
    other.Create(nullptr);
    other.Render();
    other.Release();
    EXPECT_EQ(other.pVertexBuffer, nullptr);
    ball.Release();
    ball.Release();
    EXPECT_EQ(seams::LiveDeviceObjects(), iBaseObjects);
}

class Camera : public NullDeviceTest
{
  protected:
    void SetUp() override
    {
        NullDeviceTest::SetUp();
        ASSERT_TRUE(camera.Create(&pDevice));
    }
    CXCamera camera;
};

TEST_F(Camera, UpdateBeforeMoveToSetsTheTransformsAndKeepsTheEye)
{
    CXSphere ball; // something to draw, so the trace shows the transforms
    ball.Create(&pDevice);
    camera.Update();
    seams::DrawRecord records[1];
    seams::StartTrace(records, 1);
    ball.Render();
    ball.Release();
    EXPECT_EQ(camera.vEye.x, 0.0f);
    EXPECT_EQ(camera.vEye.y, -1.0f);
    EXPECT_EQ(camera.vEye.z, 5.0f);
    // A 90 degree field of view and a square aspect make both scales 1. The depth terms map z = 1
    // to 0 and z = 1000 to 1.
    const Matrix4& p = records[0].matProjection;
    EXPECT_FLOAT_EQ(p(0, 0), 1.0f);
    EXPECT_FLOAT_EQ(p(1, 1), 1.0f);
    EXPECT_FLOAT_EQ(p(2, 2), 1000.0f / 999.0f);
    EXPECT_FLOAT_EQ(p(3, 2), -1000.0f / 999.0f);
    EXPECT_EQ(p(2, 3), 1.0f);
    // The look-at point lies straight ahead, at its distance from the eye.
    Vec3 vAhead;
    D3DXVec3TransformCoord(&vAhead, &camera.vLookAt, &records[0].matView);
    // The eye at (0, -1, 5) is the square root of 1 + 25 away from the origin.
    EXPECT_NEAR(vAhead.x, 0.0f, 1e-6f);
    EXPECT_NEAR(vAhead.y, 0.0f, 1e-6f);
    EXPECT_NEAR(vAhead.z, SqrtF(26.0f), 1e-5f);
}

TEST_F(Camera, EasesUntilJustUnderATenthFromTheGoal)
{
    struct Row
    {
        Vec3 vGoal;
        bool bMoves;
        const char* szWhy;
    };
    // The limit is strict and applies to the rounded distance: 5.1f - 5 comes out just below 0.1f,
    // while 0.1f - 0 is exactly 0.1f.
    const Row rows[] = {
        {Vec3(0.1f, -1, 5), true, "exactly 0.1 away still moves"},
        {Vec3(0, -1, 5.1f), false, "0.0999999 away stays"},
        {Vec3(0, -1, 5), false, "on the goal stays"},
    };
    for (const Row& r : rows)
    {
        // Create puts the eye back at its start, so no row depends on the one before.
        camera.Create(&pDevice);
        camera.MoveTo(r.vGoal);
        camera.Update();
        EXPECT_EQ(camera.vEye.x != 0.0f || camera.vEye.z != 5.0f, r.bMoves) << r.szWhy;
    }
    // A goal that then moves away resumes with a fiftieth of the whole distance.
    camera.Create(&pDevice);
    camera.MoveTo(Vec3(0, -1, 5.1f));
    camera.Update();
    camera.MoveTo(Vec3(0, -1, 10));
    camera.Update();
    // One step covers 5 / 50 = 0.1. The comparison is exact, so the fraction is multiplied in the
    // same form; dividing by 50 could round differently.
    EXPECT_EQ(camera.vEye.z, 5.0f + 5.0f * (1.0f / 50.0f));
}

TEST_F(Camera, TrailsAGoalMovingAHundredthPerFrameByHalfAUnit)
{
    Vec3 vGoal = camera.vEye;
    for (int f = 0; f < 3000; ++f)
    {
        vGoal.x += 0.01f;
        camera.MoveTo(vGoal);
        camera.Update();
    }
    // The lag settles where a fiftieth of it equals the goal's step: 0.5 / 50 = 0.01. It is
    // measured after the goal has moved and before the eye follows; after an Update it would be
    // 0.49.
    vGoal.x += 0.01f;
    camera.MoveTo(vGoal);
    EXPECT_NEAR(vGoal.x - camera.vEye.x, 0.5f, 2e-3f);
}

TEST_F(Camera, HeadingFromEyeAndLookAt)
{
    struct Row
    {
        Vec3 vEye, vLookAt;
        float fHeading;
        const char* szWhy;
    };
    // The angle runs from +z towards +x. From (-2, 4.5, 0) to (0, 2.5, 0) the horizontal part is
    // (2, 0), a quarter turn. Height plays no part, so looking straight down leaves no direction
    // and has a fixed answer of its own.
    const Row rows[] = {
        {Vec3(0, -1, 5), Vec3(0, 0, 0), D3DX_PI, "the start: looking along -z"},
        {Vec3(-2, 4.5f, 0), Vec3(0, 2.5f, 0), D3DX_PI / 2, "settled behind the ball: +x"},
        {Vec3(2, 1, 0), Vec3(0, 0, 0), -D3DX_PI / 2, "-x"},
        {Vec3(0, 1, -3), Vec3(0, 0, 0), 0.0f, "+z"},
        {Vec3(0, 5, 0), Vec3(0, 0, 0), D3DX_PI / 2, "straight down: no horizontal part"},
    };
    for (const Row& r : rows)
    {
        camera.vEye = r.vEye;
        camera.vLookAt = r.vLookAt;
        // No heading has this value, so a call that wrote nothing would fail the row.
        float fAngle = -99.0f;
        camera.GetHeading(fAngle);
        EXPECT_FLOAT_EQ(fAngle, r.fHeading) << r.szWhy;
    }
}

TEST_F(Camera, NullAddressChangesNothing)
{
    CXCamera other;
    EXPECT_FALSE(other.Create(nullptr));
    EXPECT_EQ(other.pDevice, nullptr);
}

} // namespace
