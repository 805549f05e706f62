// The window under a real window manager, on an X server of the test's own:
// the frame keeps the outer size and place the program asks for, and the
// client area is what is left inside it.

// gtest first: Xlib defines None as a macro.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>
#include <X11/Xlib.h>

#include "XSession.h"

namespace
{

bool OnPath(const char* szTool)
{
    const std::string cmd = std::string("command -v ") + szTool + " >/dev/null 2>&1";
    return std::system(cmd.c_str()) == 0;
}

// Starts a program with no output, returning its pid.
pid_t Spawn(const std::vector<const char*>& args)
{
    const pid_t pid = fork();
    if (pid == 0)
    {
        // Ends with the test, even when the test is killed for taking too long.
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        std::freopen("/dev/null", "w", stdout);
        std::freopen("/dev/null", "w", stderr);
        std::vector<char*> argv;
        for (const char* a : args)
            argv.push_back(const_cast<char*>(a));
        argv.push_back(nullptr);
        execvp(argv[0], argv.data());
        _exit(127);
    }
    return pid;
}

void Stop(pid_t pid)
{
    if (pid > 0)
    {
        kill(pid, SIGTERM);
        waitpid(pid, nullptr, 0);
    }
}

// The top-level window the window manager put around w: its child of the root.
Window FrameOf(Display* pDisplay, Window w)
{
    for (;;)
    {
        Window root, parent, *pChildren = nullptr;
        unsigned n = 0;
        if (!XQueryTree(pDisplay, w, &root, &parent, &pChildren, &n))
            return w;
        if (pChildren)
            XFree(pChildren);
        if (parent == root)
            return w;
        w = parent;
    }
}

struct Box
{
    int x, y, nWidth, nHeight;
};

Box RootBox(Display* pDisplay, Window w)
{
    XWindowAttributes a{};
    XGetWindowAttributes(pDisplay, w, &a);
    int x = 0, y = 0;
    Window child;
    XTranslateCoordinates(pDisplay, w, DefaultRootWindow(pDisplay), -a.border_width,
                          -a.border_width, &x, &y, &child);
    return {x, y, a.width + 2 * a.border_width, a.height + 2 * a.border_width};
}

} // namespace

TEST(WindowManager, TheFrameKeepsTheOuterSizeAndTheClientIsWhatIsLeft)
{
    if (!OnPath("Xvfb") || !OnPath("openbox"))
        GTEST_SKIP() << "needs Xvfb and openbox";
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    const std::string sFd = std::to_string(fds[1]);
    const pid_t xvfb = Spawn(
        {"Xvfb", "-displayfd", sFd.c_str(), "-screen", "0", "1024x768x24", "-nolisten", "tcp"});
    close(fds[1]);
    char szNumber[16] = {};
    const ssize_t n = read(fds[0], szNumber, sizeof szNumber - 1);
    close(fds[0]);
    ASSERT_GT(n, 0) << "Xvfb did not start";
    const std::string sDisplay =
        ":" + std::string(szNumber, szNumber + std::strcspn(szNumber, "\n"));
    const char* szOld = std::getenv("DISPLAY");
    const std::string sOld = szOld ? szOld : "";
    setenv("DISPLAY", sDisplay.c_str(), 1);

    const pid_t wm = Spawn({"openbox"});
    Sleep(1.5);
    {
        XSession x;
        ASSERT_TRUE(x.Ok());
        ASSERT_TRUE(x.Launch(SKERRY_BINARY, WorkDir("window-manager")));
        const Window w = x.FindWindow("Skerry", 20.0);
        ASSERT_NE(w, 0u) << x.Stderr();
        Sleep(2.0); // the frame's size arrives some events after the window is shown
        Display* pDisplay = XOpenDisplay(nullptr);
        ASSERT_NE(pDisplay, nullptr);
        const Box client = RootBox(pDisplay, w);
        const Box frame = RootBox(pDisplay, FrameOf(pDisplay, w));
        XCloseDisplay(pDisplay);
        EXPECT_NEAR(frame.nWidth, 600, 2);
        EXPECT_NEAR(frame.nHeight, 600, 2);
        EXPECT_NEAR(frame.x, 100, 2);
        EXPECT_NEAR(frame.y, 100, 2);
        EXPECT_LT(client.nHeight, 600) << "the title bar is inside the 600 pixels";
        EXPECT_GT(client.y, frame.y);
        x.TapKey(w, "Escape");
        EXPECT_EQ(x.WaitExit(10.0), 0) << x.Stderr();
    }
    Stop(wm);
    Stop(xvfb);
    if (szOld)
        setenv("DISPLAY", sOld.c_str(), 1);
    else
        unsetenv("DISPLAY");
}
