// The real program in a window under an X server, driven as a user drives it.

#include <cstdlib>
#include <gtest/gtest.h>
#include <string>

#include "XSession.h"

namespace
{

constexpr std::uint32_t kClear = 0x00F014;    // where nothing covers the target
constexpr std::uint32_t kRateText = 0xBBBBFF; // the frame-rate text's colour

class EndToEnd : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        if (std::getenv("DISPLAY") == nullptr)
            GTEST_SKIP() << "no X display";
        ASSERT_TRUE(x.Ok()) << "cannot open the X display";
    }

    Window Start(const std::string& sDir)
    {
        EXPECT_TRUE(x.Launch(SKERRY_BINARY, sDir));
        const Window w = x.FindWindow("Skerry", 20.0);
        EXPECT_NE(w, 0u) << "no window; stderr: " << x.Stderr();
        Sleep(1.0); // the camera settles in a few hundred frames
        return w;
    }

    XSession x;
};

} // namespace

TEST_F(EndToEnd, ShowsTheSceneAndEndsWithEscape)
{
    const Window w = Start(WorkDir("escape"));
    ASSERT_NE(w, 0u);
    const Capture c = x.Grab(w);
    ASSERT_EQ(c.nWidth, 600);
    // The sky box surrounds everything: solid, no clear colour shows.
    EXPECT_EQ(c.CountColour(kClear, 0, 0, c.nWidth, c.nHeight), 0);
    EXPECT_GT(c.CountColour(kRateText, 0, 0, 200, 32), 20);
    EXPECT_GT(c.CountColour(0xFFFFFF, 3, 33, 200, 52), 20); // the movement label

    x.TapKey(w, "Escape");
    EXPECT_EQ(x.WaitExit(10.0), 0) << x.Stderr();
}

TEST_F(EndToEnd, ClosingTheWindowEndsItWithStatusZero)
{
    const Window w = Start(WorkDir("close"));
    ASSERT_NE(w, 0u);
    x.SendClose(w);
    EXPECT_EQ(x.WaitExit(10.0), 0) << x.Stderr();
}

TEST_F(EndToEnd, CursorKeysMoveTheBall)
{
    const Window w = Start(WorkDir("move"));
    ASSERT_NE(w, 0u);
    Sleep(1.0);
    const Capture a = x.Grab(w);
    Sleep(0.5);
    const Capture b = x.Grab(w); // only the water moves between these two
    x.HoldKey(w, "Up", 1.0);
    Sleep(0.3);
    const Capture c = x.Grab(w);
    const int iStill = a.CountDifferent(b, 0, 60, 600, 600);
    const int iMoved = b.CountDifferent(c, 0, 60, 600, 600);
    EXPECT_GT(iMoved, 3 * iStill + 2000) << "still " << iStill << ", moved " << iMoved;
    x.TapKey(w, "Escape");
    EXPECT_EQ(x.WaitExit(10.0), 0);
}

TEST_F(EndToEnd, SpaceSwitchesThePictureToWireframe)
{
    const Window w = Start(WorkDir("space"));
    ASSERT_NE(w, 0u);
    // The toggle flips on every frame the key is down, so a tap leaves it
    // either way; tap until the clear colour shows between the lines.
    int iGreen = 0;
    for (int i = 0; i < 20 && iGreen < 600 * 600 / 10; ++i)
    {
        x.HoldKey(w, "space", 0.05);
        Sleep(0.2);
        const Capture c = x.Grab(w);
        iGreen = c.CountColour(kClear, 0, 0, c.nWidth, c.nHeight);
    }
    EXPECT_GE(iGreen, 600 * 600 / 10);
    x.TapKey(w, "Escape");
    EXPECT_EQ(x.WaitExit(10.0), 0);
}

TEST_F(EndToEnd, MissingHeightMapShowsTheBoxAndRunsOn)
{
    ASSERT_TRUE(x.Launch(SKERRY_BINARY, WorkDir("noheight", {"land/earthheightmap.bmp"})));
    const Window box = x.FindWindow("Error Loading Bitmap", 20.0);
    ASSERT_NE(box, 0u) << x.Stderr();
    x.TapKey(box, "Return");
    const Window w = x.FindWindow("Skerry", 20.0);
    ASSERT_NE(w, 0u) << x.Stderr();
    Sleep(0.5);
    EXPECT_NE(x.Stderr().find("earthheightmap.bmp"), std::string::npos) << x.Stderr();
    x.TapKey(w, "Escape");
    EXPECT_EQ(x.WaitExit(10.0), 0);
}

TEST_F(EndToEnd, MissingOceanTextureEndsInOrderWithAFailure)
{
    ASSERT_TRUE(x.Launch(SKERRY_BINARY, WorkDir("noocean", {"ocean/ocean.jpg"})));
    // The main window is not shown yet: the only window with this title is the message.
    const Window box = x.FindWindow("Skerry", 20.0);
    ASSERT_NE(box, 0u) << x.Stderr();
    x.TapKey(box, "Return");
    const int iStatus = x.WaitExit(10.0);
    EXPECT_NE(iStatus, 0);
    EXPECT_NE(iStatus, -1) << "did not end";
    const std::string sErr = x.Stderr();
    EXPECT_NE(sErr.find("Error Setting Texture In 'CXSurface::SetTexture(..)'"), std::string::npos)
        << sErr;
    EXPECT_NE(sErr.find("ocean.jpg"), std::string::npos) << sErr;
}
