// The real program's command line: what a shell user sees from each option.

// The launcher first: it brings gtest before Xlib's None and Bool macros.
#include "Launcher.h"

#include <algorithm>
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

constexpr const char* kNoSwapControl =
    "skerry: --vsync: the GL driver cannot wait for the display; frames are shown as fast as "
    "they come\n";

std::string FirstLine(const std::string& s)
{
    return s.substr(0, s.find('\n'));
}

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

class CommandLineWithDisplay : public ::testing::Test
{
  protected:
    void SetUp() override { ASSERT_TRUE(x.Start()); }

    CXDisplay x;
    CXProgram app;
};

} // namespace

TEST(CommandLineE2e, AnswersAndRefusesWithoutOpeningAWindow)
{
    struct Case
    {
        std::vector<std::string> args;
        int iStatus;
        const char* szStdoutStart; // null: stdout stays empty
        const char* szStderrFirst; // null: stderr stays empty
    } const cases[] = {
        {{"--help"}, 0, "Usage: skerry [OPTION]...", nullptr},
        {{"--version"}, 0, "skerry ", nullptr},
        {{"--warp"}, 2, nullptr, "skerry: unknown option '--warp'"},
        {{"--frames", "ten"},
         2,
         nullptr,
         "skerry: --frames wants a whole number from 1 to 10000000, not 'ten'"},
        {{"--media", "nowhere"}, 2, nullptr, "skerry: --media: 'nowhere' is not a folder"},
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
        if (c.szStderrFirst != nullptr)
        {
            EXPECT_EQ(FirstLine(run.sErr), c.szStderrFirst);
            EXPECT_NE(run.sErr.find("\nUsage: skerry"), std::string::npos) << run.sErr;
        }
        else
            EXPECT_EQ(run.sErr, "") << c.args[0];
    }
}

TEST_F(CommandLineWithDisplay, FramesRunsThatManyThenEndsWithTheFigures)
{
    ASSERT_TRUE(app.Start(
        x,
        {.sProgram = SKERRY_BINARY, .sWorkDir = WorkDir("frames"), .args = {"--frames", "120"}}));
    ProgramRun run;
    run.iStatus = app.WaitExit(60.0);
    run.sOut = app.Stdout();
    run.sErr = app.Stderr();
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

TEST_F(CommandLineWithDisplay, MediaReplacesTheSearchFromAnyFolder)
{
    // The folder given lacks the height map, so the program's own message
    // names the file it tried: proof that it looked there and nowhere else
    // (the build's media/ beside the binary is complete).
    const std::string sGiven = WorkDir("media-given", {"land/earthheightmap.bmp"}) + "/media";
    const std::string sCwd = EmptyDir("media-cwd");
    ASSERT_TRUE(app.Start(x, {.sProgram = SKERRY_BINARY,
                              .sWorkDir = sCwd,
                              .args = {"--media", sGiven, "--frames", "30"}}));
    const Window box = x.FindWindow("Error Loading Bitmap");
    EXPECT_NE(box, 0u) << app.Stderr();
    if (box != 0)
    {
        EXPECT_TRUE(x.TapKey(box, "Return"));
    }
    EXPECT_EQ(app.WaitExit(30.0), 0);
    const std::string sErr = app.Stderr();
    EXPECT_NE(sErr.find(sGiven + "/land/earthheightmap.bmp"), std::string::npos) << sErr;
    EXPECT_EQ(app.Stdout().rfind("frames=30 ", 0), 0u) << app.Stdout();
}

TEST(CommandLineE2e, VsyncAndFullscreenRunToTheCountWithOrWithoutAWindowManager)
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
