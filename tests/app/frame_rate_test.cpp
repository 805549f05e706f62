// The frame-rate counter's windows, driven by the simulated tick counter on a
// device that draws nothing.

#include <gtest/gtest.h>

#include "app/Shell.h"
#include "platform/seams/TestSeams.h"

namespace
{

struct Step
{
    DWORD dwTick;     // the tick counter during this frame
    DWORD dwShown;    // the value the text shows after the frame
    DWORD dwCount;    // frames counted in the open window
    DWORD dwNextTick; // the tick after which the window ends
};

class FrameRate : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        seams::UseBackend(platform::Backend::Null);
        seams::UseSimulatedClock(true);
        frame_rate_state::Reset();
        InitD3D(nullptr);
        ASSERT_NE(g_pDevice, nullptr);
    }
    void TearDown() override
    {
        ReleaseD3D();
        EXPECT_EQ(seams::LiveDeviceObjects(), 0);
    }

    static void Run(const std::vector<Step>& steps)
    {
        for (std::size_t i = 0; i < steps.size(); ++i)
        {
            const Step& s = steps[i];
            seams::SetTickCount(s.dwTick);
            g_pDevice->BeginScene();
            DrawFrameRate();
            g_pDevice->EndScene();
            EXPECT_EQ(frame_rate_state::ShownFrameRate(), s.dwShown) << "frame " << i;
            EXPECT_EQ(frame_rate_state::FrameCount(), s.dwCount) << "frame " << i;
            EXPECT_EQ(frame_rate_state::NextTick(), s.dwNextTick) << "frame " << i;
        }
    }
};

} // namespace

TEST_F(FrameRate, WindowsEndOnTheFirstFrameStrictlyAfterTheirEndTick)
{
    Run({
        {5, 0, 1, 1005}, // the first frame opens a window: the end tick starts at 0
        {400, 0, 2, 1005},
        {1005, 0, 3, 1005}, // equal to the end tick: still the old window
        {1006, 3, 1, 2006}, // closes it; the closing frame opens the next
        {1500, 3, 2, 2006},
        {9000, 2, 1, 10000}, // a long gap closes one window only
    });
}

TEST_F(FrameRate, AFirstFrameAtTickZeroOpensNoWindow)
{
    Run({
        {0, 0, 1, 0},
        {0, 0, 2, 0},
        {1, 2, 1, 1001},
    });
}

TEST_F(FrameRate, TheTickCounterWrapsAsUnsignedNumbers)
{
    Run({
        {0xFFFFFE00u, 0, 1, 0xFFFFFE00u + 1000u}, // the end tick wraps to 0x1E8
        {0xFFFFFF00u, 1, 1, 0x2E8u},              // so the next frame ends the window at once
        {0x00000100u, 1, 2, 0x2E8u},              // past the wrap, windows are normal again
        {0x000002E8u, 1, 3, 0x2E8u},
        {0x000002E9u, 3, 1, 0x6D1u},
    });
}
