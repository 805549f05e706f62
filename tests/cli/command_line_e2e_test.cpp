// The real program's command line: what a shell user sees from each option.

// The fixture, and with it the launcher, first: it brings gtest before Xlib's
// None and Bool macros.
#include "ProgramTest.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <GL/glx.h>
#include <sstream>
#include <string>
#include <vector>

namespace
{

// The test's Xvfb screen, and the back buffer the program draws whatever the
// window's size.
constexpr int kScreenWidth = 1024, kScreenHeight = 768;
constexpr int kSide = 600;
// In the back buffer the rate text fits in this box at the top left.
constexpr int kRateWidth = 200, kRateHeight = 32;
// The most --frames takes: a run that ends only when the test ends it.
constexpr const char* kEndless = "10000000";
constexpr const char* kNoSwapControl =
    "skerry: --vsync: the GL driver cannot wait for the display; frames are shown as fast as "
    "they come\n";

double Field(const std::string& sLine, const char* szKey)
{
    const std::size_t i = sLine.find(std::string(" ") + szKey + "=");
    return i == std::string::npos ? -1.0 : std::atof(sLine.c_str() + i + std::strlen(szKey) + 2);
}

// A work folder with nothing in it: no media/ of its own to find.
std::string EmptyDir(const char* szName)
{
    const std::filesystem::path dir = std::filesystem::path(SKERRY_E2E_WORK) / szName;
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    return dir.string();
}

// Whether the display's GLX lets a client choose its swap interval through
// either extension a program can use for it. Asked on a connection of its
// own, so the GLX state this loads stays off the test's.
bool OffersSwapControl(const CXDisplay& x)
{
    Display* pDisplay = XOpenDisplay(x.Name().c_str());
    if (pDisplay == nullptr)
    {
        ADD_FAILURE() << "cannot open " << x.Name() << " to ask what its GLX offers";
        return false;
    }
    const char* szExtensions = glXQueryExtensionsString(pDisplay, DefaultScreen(pDisplay));
    bool bOffered = false;
    // Whole names: GLX_EXT_swap_control_tear alone is no swap control.
    std::istringstream names(szExtensions != nullptr ? szExtensions : "");
    for (std::string sName; names >> sName;)
        bOffered = bOffered || sName == "GLX_EXT_swap_control" || sName == "GLX_MESA_swap_control";
    XCloseDisplay(pDisplay);
    return bOffered;
}

// The smallest rectangle holding the pixels within a few steps of rgb: a
// scaled picture blends each glyph's edge with the scene behind it, so few of
// its pixels keep the exact colour.
struct Extent
{
    int n = 0;
    int x0 = 0, y0 = 0, x1 = -1, y1 = -1; // inclusive
};

Extent ExtentOf(const Capture& c, std::uint32_t rgb, int x0, int y0, int x1, int y1)
{
    auto Near = [rgb](std::uint32_t p) {
        for (const int iShift : {16, 8, 0})
        {
            const int d =
                static_cast<int>((p >> iShift) & 0xFF) - static_cast<int>((rgb >> iShift) & 0xFF);
            if (d < -8 || d > 8)
                return false;
        }
        return true;
    };
    Extent e{0, x1, y1, -1, -1};
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x)
        {
            if (!Near(c.At(x, y)))
                continue;
            ++e.n;
            e.x0 = std::min(e.x0, x);
            e.y0 = std::min(e.y0, y);
            e.x1 = std::max(e.x1, x);
            e.y1 = std::max(e.y1, y);
        }
    return e;
}

// The fixture's display and program where a test uses them; a case that
// needs a display of its own (another window manager, a fresh server) makes one.
using CommandLineE2e = ProgramTest;

// A display started for the test, on which it runs its programs.
class CommandLineWithDisplay : public ProgramTest
{
  protected:
    void SetUp() override { ASSERT_TRUE(display.Start()); }
};

} // namespace

TEST_F(CommandLineE2e, AnswersAndRefusesWithoutOpeningAWindow)
{
    struct Case
    {
        std::vector<std::string> args;
        int iStatus;
        const char* szStdoutStart; // null: stdout stays empty
        const char* szCause;       // null: stderr stays empty; else its line before --help's
    } const cases[] = {
        {{"--help"}, 0, "Usage: skerry [OPTION]...", nullptr},
        {{"--version"}, 0, "skerry ", nullptr},
        {{"--warp"}, 2, nullptr, "skerry: unknown option '--warp'"},
        {{"--frames", "ten"},
         2,
         nullptr,
         "skerry: --frames wants a whole number from 1 to 10000000, not 'ten'"},
        {{"--media", "nowhere"}, 2, nullptr, "skerry: --media: 'nowhere' is not a folder"},
        {{"--media", ""}, 2, nullptr, "skerry: --media wants a folder, not an empty name"},
    };
    // Run with no display at all: none of these may need one.
    const std::string sDir = EmptyDir("answers");
    for (const Case& c : cases)
    {
        std::vector<std::string> args = {SKERRY_BINARY};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const ProgramRun run = RunProgram(args, sDir, 20.0);
        EXPECT_EQ(run.iStatus, c.iStatus) << c.args[0] << "\n" << run.sErr;
        if (c.szStdoutStart != nullptr)
            EXPECT_EQ(run.sOut.rfind(c.szStdoutStart, 0), 0u) << run.sOut;
        else
            EXPECT_EQ(run.sOut, "") << c.args[0];
        if (c.szCause != nullptr)
            EXPECT_EQ(run.sErr,
                      std::string(c.szCause) + "\nTry 'skerry --help' for more information.\n");
        else
            EXPECT_EQ(run.sErr, "") << c.args[0];
    }
}

// What the program writes to a full disk is lost, and it says so: one line on
// stderr and status 1, as coreutils do, or the usage error's own 2 when the
// message that could not be written was itself a refusal.
TEST_F(CommandLineWithDisplay, AWriteToAFullDiskFailsWithOneLine)
{
    struct Case
    {
        const char* szName;
        std::vector<std::string> args;
        const char* szRedirect; // the shell's, of the stream that meets the full disk
        int iStatus;
        const char* szStderr; // what stderr holds, whole
    } const cases[] = {
        {"help", {"--help"}, ">/dev/full", 1, "skerry: write error: No space left on device\n"},
        {"version",
         {"--version"},
         ">/dev/full",
         1,
         "skerry: write error: No space left on device\n"},
        {"frames",
         {"--frames", "50"},
         ">/dev/full",
         1,
         "skerry: write error: No space left on device\n"},
        {"usage error", {"--warp"}, "2>/dev/full", 2, ""},
    };
    for (const Case& c : cases)
    {
        // The shell redirects, then becomes the program.
        std::vector<std::string> args = {"-c", std::string("exec \"$0\" \"$@\" ") + c.szRedirect,
                                         SKERRY_BINARY};
        args.insert(args.end(), c.args.begin(), c.args.end());
        CXProgram shell;
        ASSERT_TRUE(
            shell.Start(display, {.sProgram = "sh",
                                  .sWorkDir = WorkDir((std::string("full-") + c.szName).c_str()),
                                  .args = args}));
        EXPECT_EQ(shell.WaitExit(60.0), c.iStatus) << c.szName << ": " << shell.Stderr();
        EXPECT_EQ(shell.Stderr(), c.szStderr) << c.szName;
    }
}

// With no display for the video driver asked for, the message names the
// variable that driver reads.
TEST_F(CommandLineE2e, NoDisplayNamesTheVariableOfTheDriverAskedFor)
{
    struct Case
    {
        const char* szName;
        std::vector<std::string> environment;
        const char* szNamed;
    } const cases[] = {
        {"x11", {}, "(DISPLAY=unset)"},
        {"wayland", {"SDL_VIDEODRIVER=wayland"}, "(WAYLAND_DISPLAY=unset)"},
        {"wayland named",
         {"SDL_VIDEODRIVER=wayland", "WAYLAND_DISPLAY=wayland-77"},
         "(WAYLAND_DISPLAY=wayland-77)"},
    };
    for (const Case& c : cases)
    {
        CXProgram program;
        ASSERT_TRUE(program.StartWithoutDisplay(
            {.sProgram = SKERRY_BINARY,
             .sWorkDir = WorkDir((std::string("no-display-") + c.szName).c_str()),
             .environment = c.environment}));
        EXPECT_EQ(program.WaitExit(), 1) << c.szName;
        const std::string sErr = program.Stderr();
        EXPECT_NE(sErr.find(std::string("no display could be opened ") + c.szNamed),
                  std::string::npos)
            << c.szName << ": " << sErr;
    }
}

TEST_F(CommandLineWithDisplay, FramesRunsThatManyThenEndsWithTheFigures)
{
    ASSERT_TRUE(program.Start(
        display,
        {.sProgram = SKERRY_BINARY, .sWorkDir = WorkDir("frames"), .args = {"--frames", "120"}}));
    ProgramRun run;
    run.iStatus = program.WaitExit(60.0);
    run.sOut = program.Stdout();
    run.sErr = program.Stderr();
    ASSERT_EQ(run.iStatus, 0) << run.sErr;
    EXPECT_EQ(run.sErr, "");
    EXPECT_EQ(run.sOut.rfind("frames=120 seconds=", 0), 0u) << run.sOut;
    EXPECT_EQ(run.sOut.find('\n'), run.sOut.size() - 1) << "one line: " << run.sOut;
    const double fSeconds = Field(run.sOut, "seconds");
    const double fFps = Field(run.sOut, "mean_fps");
    const double fMedian = Field(run.sOut, "median_ms");
    const double f99 = Field(run.sOut, "p99_ms");
    const double fMax = Field(run.sOut, "max_ms");
    EXPECT_GT(fSeconds, 0.0) << run.sOut;
    EXPECT_NEAR(fFps * fSeconds, 120.0, 1.0) << run.sOut;
    EXPECT_GE(fMedian, 0.0) << run.sOut;
    EXPECT_LE(fMedian, f99) << run.sOut;
    EXPECT_LE(f99, fMax) << run.sOut;
    // Every frame's time is part of the run's time.
    EXPECT_LE(fMax, 1e3 * fSeconds + 0.01) << run.sOut;
}

TEST_F(CommandLineE2e, AFramesRunThatMeetsAMessageEndsWithOneWithoutWaitingForAnAnswer)
{
    // The folder given has one file that cannot be read, so the program's
    // own message names it with the folder: proof that it looked there and
    // nowhere else (the build's media/ beside the binary is complete). A
    // scripted run has nobody to press OK: the message goes to stderr and
    // the run ends by itself, failed, having shown no frame.
    struct Case
    {
        const char* szBroken;
        const char* szBox; // the box's caption and text, as stderr has them
    } const cases[] = {
        {"land/earthheightmap.bmp", "Error Loading Bitmap: Error Loading Bitmap"},
        {"ocean/ocean.jpg", "Skerry:  Error Setting Texture In 'CXSurface::SetTexture(..)'"},
    };
    const std::string sCwd = EmptyDir("media-cwd");
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.szBroken);
        CXDisplay x;
        ASSERT_TRUE(x.Start());
        const std::string sGiven =
            WorkDir((std::string("media-given-") + c.szBroken[0]).c_str(), {c.szBroken}) + "/media";
        CXProgram app;
        ASSERT_TRUE(app.Start(x, {.sProgram = SKERRY_BINARY,
                                  .sWorkDir = sCwd,
                                  .args = {"--media", sGiven, "--frames", "50"}}));
        EXPECT_EQ(app.WaitExit(30.0), 1) << "-1: it waited for an answer\n" << app.Stderr();
        const std::string sErr = app.Stderr();
        EXPECT_NE(sErr.find(sGiven + "/" + c.szBroken), std::string::npos) << sErr;
        EXPECT_NE(sErr.find(std::string("\n") + c.szBox + "\n"), std::string::npos) << sErr;
        EXPECT_EQ(app.Stdout(), "") << "no frame was shown, so there are no figures";
    }
}

TEST_F(CommandLineE2e, AFramesRunWithoutADisplayFailsWithoutFigures)
{
    const ProgramRun run =
        RunProgram({SKERRY_BINARY, "--frames", "50"}, WorkDir("no-display"), 20.0);
    EXPECT_EQ(run.iStatus, 1) << run.sErr;
    EXPECT_NE(run.sErr.find("no display could be opened"), std::string::npos) << run.sErr;
    EXPECT_EQ(run.sOut, "");
}

TEST_F(CommandLineE2e, VsyncAndFullscreenRunToTheCountWithOrWithoutAWindowManager)
{
    struct Case
    {
        std::vector<std::string> options;
        bool bWindowManager;
    } const cases[] = {
        {{"--vsync"}, false},
        // With no window manager nobody answers SDL's request for the
        // desktop's size: the window stays as it was made, and the run goes on.
        {{"--fullscreen"}, false},
        {{"--fullscreen"}, true},
        {{"--vsync", "--fullscreen"}, true},
    };
    const std::string sDir = WorkDir("vsync-fullscreen");
    for (const Case& c : cases)
    {
        std::string sName;
        for (const std::string& s : c.options)
            sName += s + " ";
        sName += c.bWindowManager ? "under openbox" : "on a bare server";
        SCOPED_TRACE(sName);
        CXDisplay x;
        ASSERT_TRUE(x.Start(c.bWindowManager));
        std::vector<std::string> args = c.options;
        args.insert(args.end(), {"--frames", "120"});
        CXProgram app;
        ASSERT_TRUE(app.Start(x, {.sProgram = SKERRY_BINARY, .sWorkDir = sDir, .args = args}));
        const int iStatus = app.WaitExit(60.0);
        const std::string sOut = app.Stdout(), sErr = app.Stderr();
        EXPECT_EQ(iStatus, 0) << sErr;
        EXPECT_EQ(sOut.rfind("frames=120 seconds=", 0), 0u) << sOut;
        EXPECT_EQ(sOut.find('\n'), sOut.size() - 1) << "one line: " << sOut;
        // The line is there exactly when the driver cannot set a swap
        // interval. Xvfb is served by Mesa's software rasteriser, whose GLX
        // lists neither GLX_EXT_swap_control nor GLX_MESA_swap_control (its
        // client library knows both, the driver takes no interval), so on the
        // test's own server every --vsync run says so once and goes on.
        const bool bVsync = std::ranges::find(c.options, "--vsync") != c.options.end();
        EXPECT_EQ(sErr, bVsync && !OffersSwapControl(x) ? kNoSwapControl : "");
    }
}

TEST_F(CommandLineE2e, FullscreenCoversTheScreenWithTheSceneWholeAndCentredAndEndsWithEscape)
{
    // SDL asks the window manager for the desktop's size: openbox gives it.
    ASSERT_TRUE(Launch({.sProgram = SKERRY_BINARY,
                        .sWorkDir = WorkDir("fullscreen"),
                        .args = {"--fullscreen", "--frames", kEndless}},
                       true));
    const Window w = display.FindWindow("Skerry");
    ASSERT_NE(w, 0u) << program.Stderr();

    // The 600 × 600 back buffer as large as the screen's height lets it, in
    // the middle, black to its left and right: the rate text's box grows by
    // the same factor both ways from the frame's corner, so the text reaches
    // past the box it fits in unscaled. A back buffer taking the screen's
    // size would keep the text in that box at the screen's corner; one
    // stretched over the screen would make it wider than high.
    const Box frame = FrameBox(kSide, kSide, kScreenWidth, kScreenHeight);
    const int iScaledWidth = kRateWidth * frame.nWidth / kSide;
    const int iScaledHeight = kRateHeight * frame.nHeight / kSide;
    const Box screen{0, 0, kScreenWidth, kScreenHeight};
    Box box;
    Capture c;
    int iClear = -1, iLit = -1;
    Extent text;
    // Until the window is resized, a frame at its new size is on screen and
    // the camera has come round to where the sky box hides the clear colour.
    PollUntil(60.0, [&] {
        box = RootBox(display.Connection(), w);
        c = display.Grab(w);
        if (box != screen || c.nWidth != kScreenWidth || c.nHeight != kScreenHeight)
            return false;
        iClear = c.CountColour(kClearColour, 0, 0, c.nWidth, c.nHeight);
        iLit = c.CountLitOutside(frame);
        text =
            ExtentOf(c, kRateTextColour, frame.x, 0, frame.x + frame.nWidth / 2, 2 * iScaledHeight);
        return iClear == 0 && iLit == 0 && text.n > 20 && text.x1 >= frame.x + kRateWidth &&
               text.y1 >= kRateHeight;
    });
    EXPECT_EQ(box.x, 0) << program.Stderr();
    EXPECT_EQ(box.y, 0);
    EXPECT_EQ(box.nWidth, kScreenWidth);
    EXPECT_EQ(box.nHeight, kScreenHeight);
    ASSERT_EQ(c.nWidth, kScreenWidth);
    ASSERT_EQ(c.nHeight, kScreenHeight);
    EXPECT_EQ(iClear, 0) << "the sky box covers everything";
    EXPECT_EQ(iLit, 0) << "the screen beside the frame is black";
    ASSERT_GT(text.n, 20) << "no rate text near the frame's top left";
    EXPECT_LT(text.x0, frame.x + 20);
    EXPECT_LT(text.y0, 10);
    EXPECT_GE(text.x1, frame.x + kRateWidth) << "no wider than unscaled";
    EXPECT_LT(text.x1, frame.x + iScaledWidth);
    EXPECT_GE(text.y1, kRateHeight) << "no taller than unscaled";
    EXPECT_LT(text.y1, iScaledHeight);

    EXPECT_EQ(EndWithEscape(w), 0) << program.Stderr();
    EXPECT_EQ(program.Stderr(), "");
    // Ended before its count, the run still reports the frames it showed.
    const std::string sOut = program.Stdout();
    EXPECT_EQ(sOut.rfind("frames=", 0), 0u) << sOut;
    const double fFrames = std::atof(sOut.c_str() + std::strlen("frames="));
    EXPECT_GT(fFrames, 0.0) << sOut;
    EXPECT_LT(fFrames, std::atof(kEndless)) << sOut;
    EXPECT_GT(Field(sOut, "seconds"), 0.0) << sOut;
}
