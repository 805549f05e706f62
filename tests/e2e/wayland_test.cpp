// The program on a Wayland compositor of the test's own: weston nested on the
// test's X server (its x11 backend), and the program started with
// WAYLAND_DISPLAY alone, no DISPLAY and no SDL_VIDEODRIVER, as a Wayland
// session starts it.

// The launcher first: it brings gtest before Xlib's None and Bool macros.
#include "Launcher.h"

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/TestFolder.h"

namespace fs = std::filesystem;

namespace
{

constexpr const char* kSocket = "skerry-wayland";

// A weston on x's server, its socket in a runtime folder of its own (Wayland
// wants it private to the user). Its end stops the compositor.
class CXCompositor
{
  public:
    ~CXCompositor()
    {
        weston.WaitExit(0.0);
        if (!sRuntime.empty())
            fs::remove_all(sRuntime);
    }

    ::testing::AssertionResult Start(const CXDisplay& x, const std::string& sWorkDir,
                                     std::vector<std::string> extra = {})
    {
        try
        {
            sRuntime = testfolder::Make("skerry-wayland").string();
        }
        catch (const std::exception& e)
        {
            return ::testing::AssertionFailure() << e.what();
        }
        std::vector<std::string> args = {"--backend=x11-backend.so",
                                         std::string("--socket=") + kSocket, "--width=800",
                                         "--height=700", "--idle-time=0"};
        args.insert(args.end(), extra.begin(), extra.end());
        ::testing::AssertionResult started =
            weston.Start(x, {.sProgram = "weston",
                             .sWorkDir = sWorkDir,
                             .args = args,
                             .environment = {"XDG_RUNTIME_DIR=" + sRuntime}});
        if (!started)
            return started;
        if (!PollUntil(20.0, [&] { return fs::exists(Socket()) || weston.Ended(); }) ||
            weston.Ended())
            return ::testing::AssertionFailure() << "weston made no socket; its stderr:\n"
                                                 << weston.Stderr();
        return ::testing::AssertionSuccess();
    }

    // As a compositor that crashes ends.
    void Kill() const { kill(weston.Pid(), SIGKILL); }

    // What a program needs to reach this compositor and nothing else.
    std::vector<std::string> Environment() const
    {
        return {"DISPLAY", std::string("WAYLAND_DISPLAY=") + kSocket,
                "XDG_RUNTIME_DIR=" + sRuntime};
    }

  private:
    std::string Socket() const { return sRuntime + "/" + kSocket; }

    CXProgram weston;
    std::string sRuntime;
};

// The test's own X server, a weston on it, and the program on that weston.
class Wayland : public ::testing::Test
{
  protected:
    ::testing::AssertionResult Launch(const char* szName, std::vector<std::string> args = {},
                                      std::vector<std::string> westonArgs = {},
                                      ScreenSize screen = {})
    {
        if (::testing::AssertionResult started = x.Start(false, 1, screen); !started)
            return started;
        const std::string sName = std::string("wayland-") + szName;
        if (::testing::AssertionResult started =
                compositor.Start(x, WorkDir((sName + "-weston").c_str()), std::move(westonArgs));
            !started)
            return started;
        return app.Start(x, {.sProgram = SKERRY_BINARY,
                             .sWorkDir = WorkDir(sName.c_str()),
                             .args = std::move(args),
                             .environment = compositor.Environment()});
    }

    // The compositor's output on the test's X server once it shows the
    // program's frames: more than nMoreThan pixels of the frame-rate text's
    // colour in it. *pShown is the last look.
    ::testing::AssertionResult ShowsFrames(int nMoreThan, Capture* pShown)
    {
        const Window output = x.FindWindow("Weston Compositor - screen0");
        if (output == 0)
            return ::testing::AssertionFailure() << "no output window of weston's";
        const bool bShown = PollUntil(20.0, [&] {
            *pShown = x.Grab(output);
            return app.Ended() ||
                   (pShown->nWidth > 0 && pShown->CountColour(kRateTextColour, 0, 0, pShown->nWidth,
                                                              pShown->nHeight) > nMoreThan);
        });
        if (app.Ended())
            return ::testing::AssertionFailure() << "the program ended: " << app.Stderr();
        if (!bShown)
            return ::testing::AssertionFailure() << "no text of the frame's";
        return ::testing::AssertionSuccess();
    }

    CXDisplay x;
    CXCompositor compositor;
    CXProgram app;
};

} // namespace

TEST_F(Wayland, RunsNativelyWithoutDisplayOrVideoDriverAndEndsWithZero)
{
    ASSERT_TRUE(Launch("frames", {"--frames", "60"}));
    EXPECT_EQ(app.WaitExit(60.0), 0) << app.Stderr();
    EXPECT_NE(app.Stdout().find("frames=60 "), std::string::npos) << app.Stdout();
    EXPECT_EQ(app.Stderr(), "");
}

TEST_F(Wayland, ACompositorThatGoesAwayEndsTheProgramWithStatusOneAndSaysSo)
{
    ASSERT_TRUE(Launch("lost"));
    Capture shown;
    ASSERT_TRUE(ShowsFrames(0, &shown));
    compositor.Kill();
    EXPECT_EQ(app.WaitExit(), 1) << app.Stderr();
    EXPECT_NE(
        app.Stderr().find("the Wayland compositor went away (WAYLAND_DISPLAY=skerry-wayland)"),
        std::string::npos)
        << app.Stderr();
}

// An output of scale 2: the frame's pixels are the output's 2 x 2, so every
// pixel of the frame-rate text's own colour lies in a 2 x 2 block of it (the
// compositor's enlargement of a 600-pixel buffer filters them instead).
TEST_F(Wayland, AnOutputOfScaleTwoShowsTheFrameByWholePixels)
{
    ASSERT_TRUE(Launch("scale", {}, {"--scale=2"}, {2048, 1600}));
    Capture c;
    ASSERT_TRUE(ShowsFrames(400, &c));
    int iBest = 0, iText = 0;
    for (int iParity = 0; iParity < 4; ++iParity)
    {
        int iInBlocks = 0;
        iText = 0;
        for (int y = 0; y < c.nHeight; ++y)
            for (int x0 = 0; x0 < c.nWidth; ++x0)
            {
                if (c.At(x0, y) != kRateTextColour)
                    continue;
                ++iText;
                const int bx = x0 - ((x0 - iParity % 2) & 1), by = y - ((y - iParity / 2) & 1);
                if (bx >= 0 && by >= 0 && bx + 1 < c.nWidth && by + 1 < c.nHeight)
                    iInBlocks += c.CountColour(kRateTextColour, bx, by, bx + 2, by + 2) == 4;
            }
        iBest = std::max(iBest, iInBlocks);
    }
    EXPECT_EQ(iBest, iText) << "of " << iText << " text pixels, " << iBest << " in 2 x 2 blocks";
}
