// The window backend end to end: the probe program under an X server of the
// test's own, closed the way a window manager closes it or by Escape, and
// refused cleanly when there is no display or no OpenGL 3.3.

#include <string>

#include "Launcher.h"

namespace
{

// Each test passes a work directory name of its own; environment entries are whole NAME=value
// strings, and leaving them out adds none.
CXProgram::Launch Probe(const char* szDir, std::vector<std::string> environment = {})
{
    return {.sProgram = SKERRY_WINDOW_PROBE,
            .sWorkDir = WorkDir(szDir),
            .environment = std::move(environment)};
}

// Polls for up to 20 seconds, because the probe is still running and its output grows. This works
// for the first-frame line since the probe flushes stdout right after printing it.
bool Printed(const CXProgram& probe, const char* szText)
{
    return PollUntil(20.0, [&] { return probe.Stdout().find(szText) != std::string::npos; });
}

TEST(WindowBackend, NoDisplayFailsWithAMessage)
{
    // An unreachable display, and none at all: never a silent offscreen run.
    for (const char* szDisplay : {"DISPLAY=:12345", "DISPLAY="})
    {
        CXProgram probe;
        ASSERT_TRUE(probe.StartWithoutDisplay(Probe("probe-nodisplay", {szDisplay})));
        EXPECT_NE(probe.WaitExit(), 0) << szDisplay;
        const std::string sErr = probe.Stderr();
        EXPECT_NE(sErr.find("CreateWindowExA: no display could be opened"), std::string::npos)
            << sErr;
        EXPECT_NE(sErr.find("CreateDevice"), std::string::npos) << sErr;
        // The probe prints this only after its first Present, so its absence shows that no frame
        // was drawn.
        EXPECT_EQ(probe.Stdout().find("first frame"), std::string::npos);
    }
}

TEST(WindowBackend, AnOlderOpenGLFailsWithAMessage)
{
    CXDisplay x;
    ASSERT_TRUE(x.Start());
    CXProgram probe;
    // Mesa's overrides make the driver report 3.0 with GLSL 1.30, so the display opens and the
    // refusal comes from device creation.
    ASSERT_TRUE(probe.Start(x, Probe("probe-gl30", {"MESA_GL_VERSION_OVERRIDE=3.0",
                                                    "MESA_GLSL_VERSION_OVERRIDE=130"})));
    EXPECT_NE(probe.WaitExit(), 0);
    const std::string sErr = probe.Stderr();
    EXPECT_NE(sErr.find("IDirect3D8::CreateDevice: no OpenGL 3.3 core context"), std::string::npos)
        << sErr;
    EXPECT_NE(sErr.find("offers OpenGL 3.0"), std::string::npos) << sErr;
}

TEST(WindowBackend, TheCloseMessageEndsTheLoopThroughDestroy)
{
    CXDisplay x;
    ASSERT_TRUE(x.Start());
    CXProgram probe;
    ASSERT_TRUE(probe.Start(x, Probe("probe-close")));
    // Waiting for the first frame means the loop is already running when the close arrives; the
    // back buffer line is flushed earlier, so it needs no polling.
    ASSERT_TRUE(Printed(probe, "first frame")) << probe.Stderr();
    EXPECT_NE(probe.Stdout().find("back buffer 600x600"), std::string::npos)
        << "with no window manager the client area is the whole outer size";
    const Window w = x.FindWindow("Skerry Probe");
    ASSERT_NE(w, 0u);
    x.SendClose(w);
    EXPECT_EQ(probe.WaitExit(), 0) << probe.Stderr();
    // Read after the exit, as the probe prints this line last, and says "destroyed" only if its
    // window procedure saw WM_DESTROY.
    EXPECT_NE(probe.Stdout().find("destroyed after"), std::string::npos);
}

TEST(WindowBackend, EscapeHeldEndsTheLoop)
{
    CXDisplay x;
    ASSERT_TRUE(x.Start());
    CXProgram probe;
    ASSERT_TRUE(probe.Start(x, Probe("probe-escape")));
    ASSERT_TRUE(Printed(probe, "first frame")) << probe.Stderr();
    const Window w = x.FindWindow("Skerry Probe");
    ASSERT_NE(w, 0u);
    // The probe looks at the key once a frame, so a short tap could fall between two looks;
    // holding it until the exit cannot.
    ASSERT_TRUE(x.HoldKeyUntil(w, "Escape", [&] { return probe.Ended(); }));
    EXPECT_EQ(probe.WaitExit(), 0) << probe.Stderr();
    EXPECT_NE(probe.Stdout().find("escaped after"), std::string::npos);
}

} // namespace
