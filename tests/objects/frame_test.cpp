// The objects together, as the scene draws them each frame: ball, water, sky.
// No object restores the device state, so the water's fill mode reaches the
// sky in the same frame and the ball from the next one.

#include <gtest/gtest.h>

#include "player/CXCamera.h"
#include "player/CXSphere.h"
#include "sky/CXSkyBox.h"
#include "tests/support/CountingNew.h"
#include "tests/support/DeviceTest.h"
#include "water/CXSurface.h"

namespace
{

// The trace buffer size and the start of each frame's records are both computed from this.
constexpr int kDrawsPerFrame = 8; // ball, water, six sky faces
// The faces still draw without a texture, so a sky with no images keeps its six draws.
const char* const kMissing = "media\\skybox\\no-such-image.jpg";

class Frame : public NullDeviceTest
{
  protected:
    void SetUp() override
    {
        NullDeviceTest::SetUp();
        CXSurface::ResetSharedState();
        seams::UseSimulatedKeys(true);
        seams::ReleaseAllKeys();
        seams::UseSimulatedClock(true);
        ball.Create(&pDevice);
        ball.SetScale(0.5f);
        water.Create(&pDevice);
        sky.Create(&pDevice, kMissing, kMissing, kMissing, kMissing, kMissing, kMissing, 0, 49, 0,
                   100, 100, 100);
        camera.Create(&pDevice);
    }
    void TearDown() override
    {
        sky.Release();
        ball.Release();
        water.Release();
        seams::ReleaseAllKeys();
        seams::UseSimulatedKeys(false);
        seams::UseSimulatedClock(false);
        CXSurface::ResetSharedState();
        NullDeviceTest::TearDown();
    }

    // The key and the tick are set before the water runs, because it reads both. The draws keep
    // the scene's order, which decides whose fill mode each object inherits.
    void RunFrame(bool bSpace, DWORD dwTick)
    {
        seams::SetKeyDown(VK_SPACE, bSpace);
        seams::SetTickCount(dwTick);
        camera.SetLookAt(Vec3(0, 0.5f, 0));
        camera.MoveTo(Vec3(-2, 2.5f, 0));
        camera.Update();
        water.Update();
        ball.Render();
        water.Render();
        sky.Render();
    }

    CXSphere ball;
    CXSurface water;
    CXSkyBox sky;
    CXCamera camera;
};

TEST_F(Frame, SpaceFlipsTheFillModeOfWhatFollowsTheWater)
{
    constexpr DWORD S = D3DFILL_SOLID, W = D3DFILL_WIREFRAME;
    struct Row
    {
        bool bSpace;
        DWORD dwBall, dwWater, dwSky;
        const char* szWhy;
    };
    // Each row depends on the rows before it, since the mode carries over. Space in frame 1 leaves
    // wireframe for frame 2. Frame 4 draws in wireframe and flips to solid, frame 5 draws solid
    // and flips back, so frame 6 is wireframe again.
    const Row frames[] = {
        {false, S, S, S, "the device starts solid"},
        {true, S, S, S, "Space is tested after the fill mode is set"},
        {false, S, W, W, "the water sets wireframe and the sky inherits it"},
        {false, W, W, W, "the ball inherits it from the last frame"},
        {true, W, W, W, "held: flips back, shown next frame"},
        {true, W, S, S, "still held: flips again, no edge detection"},
        {false, S, W, W, "two held frames leave the mode as it was"},
        {false, W, W, W, "and it stays"},
    };
    constexpr int kFrames = sizeof(frames) / sizeof(frames[0]);
    seams::DrawRecord records[kFrames * kDrawsPerFrame];
    seams::StartTrace(records, kFrames * kDrawsPerFrame);
    for (int f = 0; f < kFrames; ++f)
        RunFrame(frames[f].bSpace, 1000 + 20 * f);
    ASSERT_EQ(seams::TraceCount(), static_cast<std::size_t>(kFrames * kDrawsPerFrame));
    for (int f = 0; f < kFrames; ++f)
    {
        SCOPED_TRACE(frames[f].szWhy);
        // Frame 2 starts at record 16: the ball is r[0], the water r[1], the sky r[2] to r[7]. The
        // ball is the one strip among them, so its primitive type shows that the records are lined
        // up.
        const seams::DrawRecord* r = records + f * kDrawsPerFrame;
        EXPECT_EQ(r[0].ePrimitive, D3DPT_TRIANGLESTRIP) << "the ball draws first";
        EXPECT_EQ(r[0].states.dwFillMode, frames[f].dwBall);
        EXPECT_EQ(r[1].states.dwFillMode, frames[f].dwWater);
        for (int k = 2; k < kDrawsPerFrame; ++k)
            EXPECT_EQ(r[k].states.dwFillMode, frames[f].dwSky) << "sky face " << k - 2;
    }
}

TEST_F(Frame, FramesAllocateNothing)
{
    RunFrame(false, 1000); // the first frame may warm anything lazy in the device
    seams::FinishRendering();
    const long iBefore = countingnew::g_iNews.load();
    // Without this, a counter that is not hooked up would read 0 twice and the test would pass
    // without measuring anything.
    ASSERT_GT(iBefore, 0) << "the counter sees the device's own allocations";
    // Space is down in seven of these frames, so both fill modes are drawn. At 37 ms a frame the
    // wave clock steps on every third one (1111 is the first tick past 1100), so frames with and
    // without a step are covered.
    for (int f = 1; f <= 50; ++f)
        RunFrame(f % 7 == 0, 1000 + 37 * static_cast<DWORD>(f));
    seams::FinishRendering();
    EXPECT_EQ(countingnew::g_iNews.load() - iBefore, 0);
}

} // namespace
