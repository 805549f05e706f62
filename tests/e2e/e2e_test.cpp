// The real program in a window under an X server, driven as a user drives it.
// How it ends, and with what status, is the table in tests/shutdown.

#include <string>

#include "ProgramTest.h"

namespace
{

constexpr int kSide = 600;
constexpr int kFramesApart = 8; // enough frames for a moving camera to show

// Counts the frames drawn since it was made by the picture changing between
// looks: the water moves with the clock, so each frame differs from the one
// before. Frames drawn between two looks count as one: the count is never
// more than were drawn.
class CXFrames
{
  public:
    CXFrames(const CXDisplay& x, Window w) : x(x), w(w), last(x.Grab(w)) {}
    bool AtLeast(int n)
    {
        Capture c = x.Grab(w);
        if (c.pixels != last.pixels)
        {
            ++iSeen;
            last = std::move(c);
        }
        return iSeen >= n;
    }
    // Polls until n frames have been drawn; the picture then is Last().
    bool WaitFor(int n)
    {
        return PollUntil(20.0, [&] { return AtLeast(n); });
    }
    const Capture& Last() const { return last; }

  private:
    const CXDisplay& x;
    Window w;
    Capture last;
    int iSeen = 0;
};

class EndToEnd : public ProgramTest
{
  protected:
    // The program's window once its camera has come to rest: on the way
    // the clear colour can show past the edge of the sky box.
    Window Start(const std::string& sDir)
    {
        EXPECT_TRUE(Launch({.sProgram = SKERRY_BINARY, .sWorkDir = sDir}));
        const Window w = display.FindWindow("Skerry");
        EXPECT_NE(w, 0u) << "no window; stderr: " << program.Stderr();
        EXPECT_TRUE(w && WaitUntilTheCameraRests(w))
            << "the camera never came to rest; stderr: " << program.Stderr();
        return w;
    }

    // The chase camera eases towards its place behind the ball and then
    // stops. Until it does nearly every pixel changes over a few frames (in
    // the last of its approach a single frame moves it less than a pixel);
    // after, only the water does. A few hundred frames, however slow.
    bool WaitUntilTheCameraRests(Window w)
    {
        return PollUntil(60.0, [&] {
            CXFrames frames(display, w);
            const Capture a = frames.Last();
            return a.nWidth == kSide && frames.WaitFor(kFramesApart) &&
                   a.CountDifferent(frames.Last(), 0, 60, kSide, kSide) < kSide * (kSide - 60) / 10;
        });
    }
};

} // namespace

TEST_F(EndToEnd, ShowsTheSceneAndEndsWithEscape)
{
    const Window w = Start(WorkDir("scene"));
    ASSERT_NE(w, 0u);
    const Capture c = display.Grab(w);
    ASSERT_EQ(c.nWidth, kSide);
    ASSERT_EQ(c.nHeight, kSide);
    // The sky box surrounds everything: solid, no clear colour shows.
    EXPECT_EQ(c.CountColour(kClearColour, 0, 0, c.nWidth, c.nHeight), 0);
    EXPECT_GT(c.CountColour(kRateTextColour, 0, 0, 200, 32), 20);
    EXPECT_GT(c.CountColour(0xFFFFFF, 3, 33, 200, 52), 20); // the movement label
    EXPECT_EQ(EndWithEscape(w), 0) << program.Stderr();
}

TEST_F(EndToEnd, CursorKeysMoveTheBall)
{
    const Window w = Start(WorkDir("move"));
    ASSERT_NE(w, 0u);
    CXFrames frames(display, w);
    const Capture a = frames.Last();
    ASSERT_TRUE(frames.WaitFor(kFramesApart));
    const Capture b = frames.Last(); // only the water moves between these two
    const int iStill = a.CountDifferent(b, 0, 60, kSide, kSide);
    // Held until the picture shows it: the ball moves a step a frame.
    int iMoved = 0;
    ASSERT_TRUE(display.HoldKeyUntil(w, "Up",
                                     [&] {
                                         iMoved =
                                             b.CountDifferent(display.Grab(w), 0, 60, kSide, kSide);
                                         return iMoved > 3 * iStill + 2000;
                                     }))
        << "still " << iStill << ", moved " << iMoved;
    EXPECT_EQ(EndWithEscape(w), 0) << program.Stderr();
}

TEST_F(EndToEnd, SpaceSwitchesThePictureToWireframe)
{
    const Window w = Start(WorkDir("space"));
    ASSERT_NE(w, 0u);
    // The toggle flips on every frame the key is down, so a press leaves it
    // either way: press for a few frames until the clear colour shows
    // between the lines. The water sets the fill mode the sky box inherits
    // in the same frame and the terrain in the next, so the picture is
    // judged a few frames after the release.
    int iGreen = 0;
    for (int i = 0; i < 20 && iGreen < kSide * kSide / 10; ++i)
    {
        CXFrames pressed(display, w);
        ASSERT_TRUE(display.HoldKeyUntil(w, "space", [&] { return pressed.AtLeast(3); }));
        CXFrames released(display, w);
        ASSERT_TRUE(released.WaitFor(4));
        const Capture& c = released.Last();
        iGreen = c.CountColour(kClearColour, 0, 0, c.nWidth, c.nHeight);
    }
    EXPECT_GE(iGreen, kSide * kSide / 10);
    EXPECT_EQ(EndWithEscape(w), 0) << program.Stderr();
}

TEST_F(EndToEnd, AnUnreadableHeightMapShowsTheBoxAndRunsOn)
{
    ASSERT_TRUE(Launch(
        {.sProgram = SKERRY_BINARY, .sWorkDir = WorkDir("noheight", {"land/earthheightmap.bmp"})}));
    const Window box = display.FindWindow("Error Loading Bitmap");
    ASSERT_NE(box, 0u) << program.Stderr();
    ASSERT_TRUE(display.TapKey(box, "Return"));
    const Window w = display.FindWindow("Skerry");
    ASSERT_NE(w, 0u) << program.Stderr();
    EXPECT_TRUE(PollUntil(10.0, [&] {
        return program.Stderr().find("earthheightmap.bmp") != std::string::npos;
    })) << program.Stderr();
    EXPECT_EQ(EndWithEscape(w), 0) << program.Stderr();
}

// A display of two screens, either named (":N.1"): the program draws its scene
// on the screen the name gives, and nothing on the other.
namespace
{

struct ScreenCase
{
    const char* szName;
    int iScreen; // DISPLAY=:N.<iScreen>
};

void PrintTo(const ScreenCase& c, std::ostream* pOut)
{
    *pOut << c.szName;
}

const ScreenCase kScreenCases[] = {
    {"First", 0},
    {"Second", 1},
};

using TwoScreens = ProgramTable<ScreenCase>;

} // namespace

TEST_P(TwoScreens, TheSceneIsOnTheScreenTheDisplayNames)
{
    const ScreenCase& c = GetParam();
    ASSERT_TRUE(display.Start(false, 2));
    const std::string sDisplay = display.Name() + "." + std::to_string(c.iScreen);
    ASSERT_TRUE(
        program.Start(display, {.sProgram = SKERRY_BINARY,
                                .sWorkDir = WorkDir((std::string("screen-") + c.szName).c_str()),
                                .environment = {"DISPLAY=" + sDisplay}}));
    const int iOther = 1 - c.iScreen;
    Window w = 0, wrong = 0;
    PollUntil(20.0, [&] {
        w = display.FindWindow("Skerry", 0.0, c.iScreen);
        wrong = display.FindWindow("Skerry", 0.0, iOther);
        return w != 0 || wrong != 0 || program.Ended();
    });
    ASSERT_EQ(wrong, 0u) << "the window is on screen " << iOther;
    ASSERT_NE(w, 0u) << "no window on screen " << c.iScreen << "; status "
                     << (program.Ended() ? program.WaitExit() : -1)
                     << "; stderr: " << program.Stderr();
    ASSERT_TRUE(ShowsTheScene(display, w)) << program.Stderr();
    EXPECT_EQ(EndWithEscape(w), 0) << program.Stderr();
    EXPECT_EQ(program.Stderr(), "");
}

INSTANTIATE_TEST_SUITE_P(Screens, TwoScreens, ::testing::ValuesIn(kScreenCases), RowName());
