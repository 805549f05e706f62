// The program on a Wayland compositor of the test's own: weston nested on the
// test's X server (its x11 backend), and the program started with
// WAYLAND_DISPLAY alone, no DISPLAY and no SDL_VIDEODRIVER, as a Wayland
// session starts it.

// The launcher first: it brings gtest before Xlib's None and Bool macros.
#include "Launcher.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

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
        ::testing::AssertionResult started =
            weston.Start(x, {.sProgram = "weston",
                             .sWorkDir = sWorkDir,
                             .args = {"--backend=x11-backend.so", std::string("--socket=") + kSocket,
                                      "--width=800", "--height=700", "--idle-time=0"},
                             .environment = {"XDG_RUNTIME_DIR=" + sRuntime}});
        if (!started)
            return started;
        if (!PollUntil(20.0, [&] { return fs::exists(Socket()) || weston.Ended(); }) ||
            weston.Ended())
            return ::testing::AssertionFailure()
                   << "weston made no socket; its stderr:\n"
                   << weston.Stderr();
        return ::testing::AssertionSuccess();
    }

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

} // namespace

TEST(Wayland, RunsNativelyWithoutDisplayOrVideoDriverAndEndsWithZero)
{
    CXDisplay x;
    ASSERT_TRUE(x.Start());
    CXCompositor compositor;
    ASSERT_TRUE(compositor.Start(x, WorkDir("wayland-weston")));
    CXProgram app;
    ASSERT_TRUE(app.Start(x, {.sProgram = SKERRY_BINARY,
                              .sWorkDir = WorkDir("wayland"),
                              .args = {"--frames", "60"},
                              .environment = compositor.Environment()}));
    EXPECT_EQ(app.WaitExit(60.0), 0) << app.Stderr();
    EXPECT_NE(app.Stdout().find("frames=60 "), std::string::npos) << app.Stdout();
    EXPECT_EQ(app.Stderr(), "");
}
