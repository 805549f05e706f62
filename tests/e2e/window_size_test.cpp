// The window's size is the user's: F11 and Alt+Enter switch to the whole
// screen and back, with a window manager or none; and a scaled desktop (or
// --scale) opens the window that many times as large, as far as the screen
// holds it. Each row on an X server of its own.

// The fixture, and with it the launcher, first: it brings gtest before Xlib's
// None and Bool macros.
#include "ProgramTest.h"

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>
#include <X11/Xatom.h>

namespace
{

bool Near(const Box& a, const Box& b)
{
    return std::abs(a.x - b.x) <= 2 && std::abs(a.y - b.y) <= 2 &&
           std::abs(a.nWidth - b.nWidth) <= 2 && std::abs(a.nHeight - b.nHeight) <= 2;
}

struct KeyCase
{
    const char* szName;
    bool bWindowManager;
    bool bStartFullscreen; // --fullscreen
    const char* szKey;     // as xdotool names it
};

void PrintTo(const KeyCase& c, std::ostream* pOut)
{
    *pOut << c.szName;
}

const KeyCase kKeyCases[] = {
    {"F11Bare", false, false, "F11"},
    {"AltEnterBare", false, false, "alt+Return"},
    {"RightAltKeypadEnterBare", false, false, "Alt_R+KP_Enter"},
    {"F11UnderOpenbox", true, false, "F11"},
    {"AltEnterUnderOpenbox", true, false, "alt+Return"},
    {"FullscreenThenF11Bare", false, true, "F11"},
    {"FullscreenThenAltEnterUnderOpenbox", true, true, "alt+Return"},
};

using FullscreenKey = ProgramTable<KeyCase>;

// The test's screen, and the frame's place in it: as tall as the screen, in
// the middle, so that a hundred columns each side are black.
constexpr Box kScreen = {0, 0, 1024, 768};
constexpr Box kInner = {100, 0, 824, 768};

} // namespace

TEST_P(FullscreenKey, SwitchesToTheWholeScreenAndBack)
{
    const KeyCase& c = GetParam();
    std::vector<std::string> args;
    if (c.bStartFullscreen)
        args.push_back("--fullscreen");
    ASSERT_TRUE(Launch({.sProgram = SKERRY_BINARY,
                        .sWorkDir = WorkDir((std::string("key-") + c.szName).c_str()),
                        .args = args},
                       c.bWindowManager));
    const Window w = display.FindWindow("Skerry");
    ASSERT_NE(w, 0u) << program.Stderr();
    Display* pDisplay = display.Connection();

    // Covering the screen, the frame whole in its middle and black beside it.
    Box client;
    Capture shown;
    auto Covers = [&] {
        client = RootBox(pDisplay, w);
        shown = display.Grab(w);
        return client == kScreen && shown.nWidth == kScreen.nWidth &&
               shown.CountLitOutside(kInner) == 0 &&
               shown.CountColour(kRateTextColour, kInner.x, 0, kInner.x + 400, 60) > 20;
    };
    // A window again: its frame (the window itself with no manager) at the
    // outer place and size the program asks for, the scene filling it.
    auto IsAWindow = [&] {
        client = RootBox(pDisplay, w);
        const Box frame = RootBox(pDisplay, FrameOf(pDisplay, w));
        return Near(frame, {100, 100, 600, 600}) &&
               (c.bWindowManager ? client.nHeight < 600 : client == frame) &&
               ShowsTheScene(display, w, 0.0);
    };
    auto Press = [&] { return display.TapKey(w, c.szKey); };

    if (c.bStartFullscreen)
    {
        ASSERT_TRUE(PollUntil(20.0, Covers)) << "--fullscreen: the window is at " << client;
        ASSERT_TRUE(Press());
        EXPECT_TRUE(PollUntil(20.0, IsAWindow)) << c.szKey << ": the window is at " << client;
        ASSERT_TRUE(Press());
        EXPECT_TRUE(PollUntil(20.0, Covers)) << c.szKey << " again: the window is at " << client;
    }
    else
    {
        ASSERT_TRUE(PollUntil(20.0, IsAWindow)) << "the window is at " << client;
        const Box windowed = client;
        ASSERT_TRUE(Press());
        EXPECT_TRUE(PollUntil(20.0, Covers)) << c.szKey << ": the window is at " << client;
        ASSERT_TRUE(Press());
        EXPECT_TRUE(PollUntil(20.0, [&] { return IsAWindow() && client == windowed; }))
            << c.szKey << " again: the window is at " << client << ", not back at " << windowed;
    }
    EXPECT_EQ(EndWithEscape(w), 0) << program.Stderr();
}

INSTANTIATE_TEST_SUITE_P(Keys, FullscreenKey, ::testing::ValuesIn(kKeyCases), RowName());

// ---------------------------------------------------------------------------

namespace
{

struct ScaleCase
{
    const char* szName;
    bool bWindowManager;
    std::vector<std::string> environment;
    const char* szResources; // the X server's resources, as xrdb loads them; null for none
    std::vector<std::string> args;
    ScreenSize screen;
    int nSide;          // the window's outer side
    const char* szSaid; // the start of what the program says on stderr, "" for nothing
};

void PrintTo(const ScaleCase& c, std::ostream* pOut)
{
    *pOut << c.szName;
}

constexpr ScreenSize kLarge = {2560, 1600};

const ScaleCase kScaleCases[] = {
    {"Unscaled", false, {}, nullptr, {}, kLarge, 600, ""},
    {"GdkScale2", false, {"GDK_SCALE=2"}, nullptr, {}, kLarge, 1200, ""},
    {"GdkScale2UnderOpenbox", true, {"GDK_SCALE=2"}, nullptr, {}, kLarge, 1200, ""},
    {"XftDpi192", false, {}, "Xft.antialias:\t1\nXft.dpi:\t192\n", {}, kLarge, 1200, ""},
    {"XftDpi144RoundsUp", false, {}, "Xft.dpi: 144\n", {}, kLarge, 1200, ""},
    {"XftDpi120RoundsDown", false, {}, "Xft.dpi: 120\n", {}, kLarge, 600, ""},
    {"GdkScaleWinsOverXftDpi", false, {"GDK_SCALE=1"}, "Xft.dpi: 192\n", {}, kLarge, 600, ""},
    {"ScaleOptionWinsOverTheDesktop",
     false,
     {"GDK_SCALE=2"},
     nullptr,
     {"--scale", "3"},
     {2560, 1920},
     1800,
     ""},
    {"TheDesktopsScaleFitsTheScreenUnsaid",
     false,
     {"GDK_SCALE=3"},
     nullptr,
     {},
     {1920, 1080},
     600,
     ""},
    {"AScaleOptionTooLargeIsSaid",
     false,
     {},
     nullptr,
     {"--scale", "3"},
     kLarge,
     1200,
     "skerry: --scale 3: a window of 1800 x 1800 does not fit the screen's 2560 x 1600; scale 2 "
     "instead\n"},
};

using DesktopScale = ProgramTable<ScaleCase>;

} // namespace

TEST_P(DesktopScale, OpensTheWindowThatManyTimesAsLargeAsTheScreenHoldsIt)
{
    const ScaleCase& c = GetParam();
    ASSERT_TRUE(display.Start(c.bWindowManager, 1, c.screen));
    Display* pDisplay = display.Connection();
    if (c.szResources != nullptr)
    {
        XChangeProperty(pDisplay, DefaultRootWindow(pDisplay), XA_RESOURCE_MANAGER, XA_STRING, 8,
                        PropModeReplace, reinterpret_cast<const unsigned char*>(c.szResources),
                        static_cast<int>(std::strlen(c.szResources)));
        XSync(pDisplay, False);
    }
    ASSERT_TRUE(
        program.Start(display, {.sProgram = SKERRY_BINARY,
                                .sWorkDir = WorkDir((std::string("scale-") + c.szName).c_str()),
                                .args = c.args,
                                .environment = c.environment}));
    const Window w = display.FindWindow("Skerry");
    ASSERT_NE(w, 0u) << program.Stderr();
    Box frame, client;
    PollUntil(20.0, [&] {
        client = RootBox(pDisplay, w);
        frame = RootBox(pDisplay, FrameOf(pDisplay, w));
        return std::abs(frame.nWidth - c.nSide) <= 2 && std::abs(frame.nHeight - c.nSide) <= 2 &&
               (!c.bWindowManager || client.nHeight < frame.nHeight);
    });
    EXPECT_NEAR(frame.nWidth, c.nSide, 2) << program.Stderr();
    EXPECT_NEAR(frame.nHeight, c.nSide, 2);
    EXPECT_GE(frame.x, 0);
    EXPECT_GE(frame.y, 0);
    EXPECT_LE(frame.x + frame.nWidth, c.screen.nWidth) << "the window lies on the screen";
    EXPECT_LE(frame.y + frame.nHeight, c.screen.nHeight);
    EXPECT_TRUE(ShowsTheScene(display, w));
    EXPECT_EQ(EndWithEscape(w), 0) << program.Stderr();
    EXPECT_EQ(program.Stderr(), c.szSaid);
}

INSTANTIATE_TEST_SUITE_P(Scales, DesktopScale, ::testing::ValuesIn(kScaleCases), RowName());
