#pragma once
// An X server of the test's own (Xvfb, 1024 × 768 × 24, so a 600 × 600 window
// fits at (100, 100)), optionally managed by openbox, for the tests that
// start programs in a window. The caller's DISPLAY is left alone: a program
// is given Setting() in its environment. The object's end stops both, however
// the test ends.

// gtest first: Xlib defines None and Bool as macros.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>
#include <X11/Xatom.h>
#include <X11/Xlib.h>

class PrivateDisplay
{
  public:
    PrivateDisplay() = default;
    PrivateDisplay(const PrivateDisplay&) = delete;
    PrivateDisplay& operator=(const PrivateDisplay&) = delete;
    ~PrivateDisplay()
    {
        Stop(wm);
        Stop(xvfb);
    }

    // Returns once the server answers and, when asked for, openbox manages it.
    [[nodiscard]] ::testing::AssertionResult Start(bool bWindowManager = false)
    {
        if (!OnPath("Xvfb") || (bWindowManager && !OnPath("openbox")))
            return ::testing::AssertionFailure()
                   << "needs Xvfb" << (bWindowManager ? " and openbox" : "") << " on the PATH";
        int fds[2];
        if (pipe(fds) != 0)
            return ::testing::AssertionFailure() << "no pipe for Xvfb's display number";
        const std::string sFd = std::to_string(fds[1]);
        xvfb = Spawn(
            {"Xvfb", "-displayfd", sFd.c_str(), "-screen", "0", "1024x768x24", "-nolisten", "tcp"},
            {});
        close(fds[1]);
        char szNumber[16] = {};
        const ssize_t n = read(fds[0], szNumber, sizeof szNumber - 1);
        close(fds[0]);
        if (n <= 0)
            return ::testing::AssertionFailure() << "Xvfb did not start";
        sName = ":" + std::string(szNumber, szNumber + std::strcspn(szNumber, "\n"));
        if (!bWindowManager)
            return ::testing::AssertionSuccess();
        wm = Spawn({"openbox"}, {Setting()});
        return WaitForWindowManager();
    }

    const std::string& Name() const { return sName; }
    // "DISPLAY=:N", for a program's environment.
    std::string Setting() const { return "DISPLAY=" + sName; }

    // Starts a program on this display with the given extra environment, its
    // output thrown away; its pid.
    static pid_t Spawn(const std::vector<const char*>& args,
                       const std::vector<std::string>& environment)
    {
        const pid_t pid = fork();
        if (pid == 0)
        {
            // Ends with the test, even when the test is killed for taking too long.
            prctl(PR_SET_PDEATHSIG, SIGKILL);
            for (const std::string& setting : environment)
                putenv(const_cast<char*>(setting.c_str()));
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

  private:
    static bool OnPath(const char* szTool)
    {
        const std::string cmd = std::string("command -v ") + szTool + " >/dev/null 2>&1";
        return std::system(cmd.c_str()) == 0;
    }

    static void Stop(pid_t pid)
    {
        if (pid > 0)
        {
            kill(pid, SIGTERM);
            waitpid(pid, nullptr, 0);
        }
    }

    // A window manager says it is there with _NET_SUPPORTING_WM_CHECK on the root.
    ::testing::AssertionResult WaitForWindowManager() const
    {
        Display* pDisplay = XOpenDisplay(sName.c_str());
        if (pDisplay == nullptr)
            return ::testing::AssertionFailure() << "cannot open " << sName;
        const Atom check = XInternAtom(pDisplay, "_NET_SUPPORTING_WM_CHECK", False);
        bool bManaged = false;
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!bManaged && std::chrono::steady_clock::now() < end)
        {
            Atom type = 0;
            int iFormat = 0;
            unsigned long nItems = 0, nLeft = 0;
            unsigned char* pData = nullptr;
            if (XGetWindowProperty(pDisplay, DefaultRootWindow(pDisplay), check, 0, 1, False,
                                   XA_WINDOW, &type, &iFormat, &nItems, &nLeft,
                                   &pData) == Success &&
                pData != nullptr)
            {
                bManaged = nItems == 1;
                XFree(pData);
            }
            if (!bManaged)
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        XCloseDisplay(pDisplay);
        if (!bManaged)
            return ::testing::AssertionFailure() << "openbox did not manage " << sName;
        return ::testing::AssertionSuccess();
    }

    pid_t xvfb = -1;
    pid_t wm = -1;
    std::string sName;
};
