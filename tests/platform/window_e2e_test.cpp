// The window backend end to end: the probe program under the display the
// test runs with (Xvfb in CI), closed the way a window manager closes it or
// by Escape, and refused cleanly when there is no display or no OpenGL 3.3.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/prctl.h>
#include <thread>
#include <vector>

namespace
{

std::string ReadFile(const std::string& path)
{
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The probe as a child process, its output in files.
struct Probe
{
    pid_t pid = -1;
    std::string out = ::testing::TempDir() + "probe_" + std::to_string(getpid()) + ".out";
    std::string err = ::testing::TempDir() + "probe_" + std::to_string(getpid()) + ".err";

    void Start(const std::vector<std::string>& environment)
    {
        pid = fork();
        if (pid == 0)
        {
            // Ends with the test, even when the test is killed for taking too long.
            prctl(PR_SET_PDEATHSIG, SIGKILL);
            for (const std::string& setting : environment)
                putenv(const_cast<char*>(setting.c_str()));
            int iOut = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            int iErr = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            dup2(iOut, 1);
            dup2(iErr, 2);
            execl(SKERRY_WINDOW_PROBE, SKERRY_WINDOW_PROBE, static_cast<char*>(nullptr));
            _exit(127);
        }
    }

    bool WaitForOutput(const std::string& text, int iSeconds = 20)
    {
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(iSeconds);
        while (std::chrono::steady_clock::now() < deadline)
        {
            if (ReadFile(out).find(text) != std::string::npos)
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return false;
    }

    // The exit status, or -1 when the probe had to be killed.
    int Finish(int iSeconds = 20)
    {
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(iSeconds);
        int iStatus = 0;
        while (std::chrono::steady_clock::now() < deadline)
        {
            if (waitpid(pid, &iStatus, WNOHANG) == pid)
                return WIFEXITED(iStatus) ? WEXITSTATUS(iStatus) : -1;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        kill(pid, SIGKILL);
        waitpid(pid, &iStatus, 0);
        return -1;
    }
};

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
