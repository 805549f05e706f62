// The window backend end to end: the probe program under the display the
// test runs with (Xvfb in CI), closed the way a window manager closes it or
// by Escape, and refused cleanly when there is no display or no OpenGL 3.3.

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdlib>
#include <string>

#include "tests/platform/Probe.h"

namespace
{

bool HaveDisplay()
{
    const char* szDisplay = std::getenv("DISPLAY");
    return szDisplay != nullptr && szDisplay[0] != '\0';
}

int RunShell(const std::string& command)
{
    int iStatus = std::system(command.c_str());
    return WIFEXITED(iStatus) ? WEXITSTATUS(iStatus) : -1;
}

TEST(WindowBackend, NoDisplayFailsWithAMessage)
{
    // An unreachable display, and none at all: never a silent offscreen run.
    const char* aszDisplays[] = {"DISPLAY=:12345", "DISPLAY="};
    for (const char* szDisplay : aszDisplays)
    {
        Probe probe;
        probe.Start({szDisplay});
        EXPECT_NE(probe.Finish(), 0) << szDisplay;
        std::string err = ReadFile(probe.err);
        EXPECT_NE(err.find("CreateWindowExA: no display could be opened"), std::string::npos)
            << err;
        EXPECT_NE(err.find("CreateDevice"), std::string::npos) << err;
        EXPECT_EQ(ReadFile(probe.out).find("first frame"), std::string::npos);
    }
}

TEST(WindowBackend, AnOlderOpenGLFailsWithAMessage)
{
    if (!HaveDisplay())
        GTEST_SKIP() << "needs a display (Xvfb)";
    Probe probe;
    probe.Start({"MESA_GL_VERSION_OVERRIDE=3.0", "MESA_GLSL_VERSION_OVERRIDE=130"});
    EXPECT_NE(probe.Finish(), 0);
    std::string err = ReadFile(probe.err);
    EXPECT_NE(err.find("IDirect3D8::CreateDevice: no OpenGL 3.3 core context"), std::string::npos)
        << err;
    EXPECT_NE(err.find("offers OpenGL 3.0"), std::string::npos) << err;
}

TEST(WindowBackend, TheCloseMessageEndsTheLoopThroughDestroy)
{
    if (!HaveDisplay())
        GTEST_SKIP() << "needs a display (Xvfb)";
    Probe probe;
    probe.Start({});
    ASSERT_TRUE(probe.WaitForOutput("first frame")) << ReadFile(probe.err);
    EXPECT_NE(ReadFile(probe.out).find("back buffer 600x600"), std::string::npos)
        << "with no window manager the client area is the whole outer size";
    EXPECT_EQ(RunShell(std::string(SKERRY_SENDCLOSE) + " 'Skerry Probe'"), 0);
    EXPECT_EQ(probe.Finish(), 0) << ReadFile(probe.err);
    EXPECT_NE(ReadFile(probe.out).find("destroyed after"), std::string::npos);
}

TEST(WindowBackend, EscapeHeldEndsTheLoop)
{
    if (!HaveDisplay() || RunShell("command -v xdotool >/dev/null") != 0)
        GTEST_SKIP() << "needs a display (Xvfb) and xdotool";
    Probe probe;
    probe.Start({});
    ASSERT_TRUE(probe.WaitForOutput("first frame")) << ReadFile(probe.err);
    // A tap can fall between two event pumps; hold the key instead.
    RunShell("xdotool search --name 'Skerry Probe' windowfocus --sync >/dev/null 2>&1;"
             " xdotool keydown Escape; sleep 0.3; xdotool keyup Escape");
    EXPECT_EQ(probe.Finish(), 0) << ReadFile(probe.err);
    EXPECT_NE(ReadFile(probe.out).find("escaped after"), std::string::npos);
}

} // namespace
