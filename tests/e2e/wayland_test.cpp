// The program on a Wayland compositor of the test's own: weston nested on the
// test's X server (its x11 backend), and the program started with
// WAYLAND_DISPLAY alone, no DISPLAY and no SDL_VIDEODRIVER, as a Wayland
// session starts it.

// The launcher first: it brings gtest before Xlib's None and Bool macros.
#include "Launcher.h"

#include <signal.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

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

    ::testing::AssertionResult Start(const CXDisplay& x, const std::string& sWorkDir)
    {
        std::string sTemplate = ::testing::TempDir() + "skerry-wayland-XXXXXX";
        if (!mkdtemp(sTemplate.data()))
            return ::testing::AssertionFailure() << "mkdtemp failed";
        sRuntime = sTemplate;
        ::testing::AssertionResult started = weston.Start(
            x, {.sProgram = "weston",
                .sWorkDir = sWorkDir,
                .args = {"--backend=x11-backend.so", std::string("--socket=") + kSocket,
                         "--width=800", "--height=700", "--idle-time=0"},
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
    ::testing::AssertionResult Launch(const char* szName, std::vector<std::string> args = {})
    {
        if (::testing::AssertionResult started = x.Start(); !started)
            return started;
        const std::string sName = std::string("wayland-") + szName;
        if (::testing::AssertionResult started =
                compositor.Start(x, WorkDir((sName + "-weston").c_str()));
            !started)
            return started;
        return app.Start(x, {.sProgram = SKERRY_BINARY,
                             .sWorkDir = WorkDir(sName.c_str()),
                             .args = std::move(args),
                             .environment = compositor.Environment()});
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

// The compositor's output on the test's X server shows the program's frames
// once the frame-rate text's colour is somewhere in it.
TEST_F(Wayland, ACompositorThatGoesAwayEndsTheProgramWithStatusOneAndSaysSo)
{
    ASSERT_TRUE(Launch("lost"));
    const Window output = x.FindWindow("Weston Compositor - screen0");
    ASSERT_NE(output, 0u);
    ASSERT_TRUE(PollUntil(20.0, [&] {
        const Capture c = x.Grab(output);
        return app.Ended() ||
               (c.nWidth > 0 && c.CountColour(kRateTextColour, 0, 0, c.nWidth, c.nHeight) > 0);
    }));
    ASSERT_FALSE(app.Ended()) << app.Stderr();
    compositor.Kill();
    EXPECT_EQ(app.WaitExit(), 1) << app.Stderr();
    EXPECT_NE(
        app.Stderr().find("the Wayland compositor went away (WAYLAND_DISPLAY=skerry-wayland)"),
        std::string::npos)
        << app.Stderr();
}
