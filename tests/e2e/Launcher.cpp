/*
 * Runs programs as child processes on private X displays, and watches and steers their windows
 * from outside. CXDisplay starts Xvfb, and openbox if asked, then uses its own connection to find,
 * capture, close and resize, while key presses go through xdotool as a further child. CXProgram
 * runs the program under test with that display or none, sends its output to two files and keeps
 * its exit status. Children are started by Spawn and collected by Reap. A stored pid must go back
 * to -1 once reaped, because the system may give the number to another process. Waiting for
 * outside events mostly goes through PollUntil.
 */
#include "Launcher.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <poll.h>
#include <sstream>
#include <string_view>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <X11/extensions/Xrandr.h>
#include <X11/Xatom.h>
#include <X11/Xutil.h>

#include "tests/support/TestFolder.h"

// POSIX leaves the declaration of this variable to the program. ChildEnvironment copies the
// caller's settings from it.
extern char** environ;

namespace fs = std::filesystem;

// Tests the condition before the time, so even 0 seconds gives it one chance. The condition is not
// interrupted: the wait can overrun by one 20 ms sleep and however long the condition itself
// takes.
bool PollUntil(double fSeconds, const std::function<bool()>& condition)
{
    // The steady clock is used because a change of the system's time would otherwise stretch or
    // cut the wait.
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(fSeconds);
    for (;;)
    {
        if (condition())
            return true;
        if (std::chrono::steady_clock::now() >= end)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

// The rectangle includes x0 and y0 and excludes x1 and y1. It is not clipped here, so the caller
// must keep it inside both captures.
int Capture::CountDifferent(const Capture& other, int x0, int y0, int x1, int y1) const
{
    int n = 0;
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x)
            n += At(x, y) != other.At(x, y);
    return n;
}

// Matches the exact colour only. Grab clears the top byte of its pixels, so rgb must have the form
// 0xRRGGBB with nothing above it, and the rectangle must lie inside the capture.
int Capture::CountColour(std::uint32_t rgb, int x0, int y0, int x1, int y1) const
{
    int n = 0;
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x)
            n += At(x, y) == rgb;
    return n;
}

// Allows a margin of one pixel around the box for rounding at its edge. With x 10 and width 100
// the box covers columns 10 to 109; columns 9 and 110 are tolerated, and non-black pixels are
// counted from 8 downwards and from 111 upwards.
int Capture::CountLitOutside(const Box& box) const
{
    int n = 0;
    for (int y = 0; y < nHeight; ++y)
        for (int x = 0; x < nWidth; ++x)
            n += (x < box.x - 1 || x > box.x + box.nWidth || y < box.y - 1 ||
                  y > box.y + box.nHeight) &&
                 At(x, y) != 0;
    return n;
}

// The largest box of the frame's proportions that fits, centred. A frame of 800 x 600 in 1920 x
// 1080 has the factors 2.4 and 1.8; the smaller gives 1440 x 1080 at 240, 0. The frame's sides
// must not be zero.
Box FrameBox(int nFrameWidth, int nFrameHeight, int nWidth, int nHeight)
{
    const double f = std::min(static_cast<double>(nWidth) / nFrameWidth,
                              static_cast<double>(nHeight) / nFrameHeight);
    const int nBoxWidth = static_cast<int>(std::lround(nFrameWidth * f));
    const int nBoxHeight = static_cast<int>(std::lround(nFrameHeight * f));
    // When the space left over is odd, the division drops the half and the right or bottom bar is
    // one pixel wider.
    return {(nWidth - nBoxWidth) / 2, (nHeight - nBoxHeight) / 2, nBoxWidth, nBoxHeight};
}

namespace
{

// A file that is missing or cannot be opened reads as an empty string, so callers cannot tell it
// from an empty file.
std::string ReadFile(const std::string& sPath)
{
    std::ifstream in(sPath);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// Replaces (or, for a bare name, removes) one variable.
void SetVariable(std::vector<std::string>& env, const std::string& sSetting)
{
    const std::string sName = sSetting.substr(0, sSetting.find('='));
    std::erase_if(env, [&](const std::string& s) {
        // The '=' right after the name is checked too, so that removing DISPLAY does not also
        // remove a variable whose name merely begins with it.
        return s.size() > sName.size() && s.compare(0, sName.size(), sName) == 0 &&
               s[sName.size()] == '=';
    });
    if (sSetting.find('=') != std::string::npos)
        env.push_back(sSetting);
}

// The test's environment with every way of naming the caller's display taken
// out: SDL would otherwise follow SDL_VIDEODRIVER or WAYLAND_DISPLAY there,
// and a desktop's GDK_SCALE would scale the program's window.
std::vector<std::string> ChildEnvironment(const std::string* pDisplayName,
                                          const std::vector<std::string>& settings)
{
    std::vector<std::string> env;
    for (char** p = environ; *p; ++p)
        env.emplace_back(*p);
    // The removals come first, then the test's own display, then the caller's settings. A test can
    // therefore deliberately put back any variable taken out here.
    for (const char* szName : {"DISPLAY", "WAYLAND_DISPLAY", "SDL_VIDEODRIVER", "GDK_SCALE"})
        SetVariable(env, szName);
    if (pDisplayName)
        SetVariable(env, "DISPLAY=" + *pDisplayName);
    for (const std::string& s : settings)
        SetVariable(env, s);
    return env;
}

// Crosses the pipe from child to parent as raw bytes. It is far smaller than PIPE_BUF, so it is
// written in one piece or not at all.
struct SpawnFailure
{
    int iStage; // 0: entering the folder, 1: opening an output, 2: exec
    int iErrno;
};

// Starts argv[0] (looked up on PATH) in sDir with stdout and stderr to files
// ("" for /dev/null), keeping iKeepFd open across exec and closing the
// descriptors in `closed` last. The child starts as a user's shell starts a
// program: the ending signals at their defaults and none blocked, whatever
// the test runner did with them. It dies with the test, even when the test is
// killed for taking too long. The pid, or -1 with the reason in sWhy.
pid_t Spawn(const std::vector<std::string>& argv, const std::vector<std::string>& env,
            const std::string& sDir, const std::string& sOut, const std::string& sErr,
            std::string& sWhy, int iKeepFd = -1, const std::vector<int>& closed = {})
{
    // Built before fork: the child of a threaded process may only make calls
    // that are safe in a signal handler, and allocating is not one.
    std::vector<char*> args, envp;
    // The arrays hold pointers into argv and env, which must stay unchanged until the fork. The
    // cast is there because exec's signature wants char*, though it does not write to the strings.
    for (const std::string& s : argv)
        args.push_back(const_cast<char*>(s.c_str()));
    args.push_back(nullptr);
    for (const std::string& s : env)
        envp.push_back(const_cast<char*>(s.c_str()));
    envp.push_back(nullptr);
    const char* szOut = sOut.empty() ? "/dev/null" : sOut.c_str();
    const char* szErr = sErr.empty() ? "/dev/null" : sErr.c_str();

    // Closed by a successful exec: an empty read means the program runs.
    int report[2];
    // The flag is set as the pipe is created, so a fork in another thread cannot slip in between
    // and let a stranger inherit the ends.
    if (pipe2(report, O_CLOEXEC) != 0)
    {
        sWhy = std::string("pipe: ") + std::strerror(errno);
        return -1;
    }
    // Taken before the fork, so that the child can tell whether its parent is still the one that
    // started it.
    const pid_t parent = getpid();
    const pid_t pid = fork();
    if (pid == 0)
    {
        SpawnFailure failure{0, 0};
        // The request outlives the exec. A parent that died before it was made would send no
        // signal, hence the comparison that follows. Linux sends the signal when the thread that
        // forked ends, so the calling thread has to outlive the child.
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (getppid() != parent) // the test ended before the line above
            _exit(127);
        // Cleared in the child alone: the parent's copy stays close-on-exec and does not leak into
        // other children.
        if (iKeepFd >= 0)
            fcntl(iKeepFd, F_SETFD, 0);
        // Exec resets signals that have handlers but keeps ignored ones ignored, and the set of
        // blocked signals is inherited as well. Without these steps a runner that ignores SIGTERM
        // would make Stop wait its full time.
        for (const int iSignal : {SIGTERM, SIGINT, SIGHUP})
            signal(iSignal, SIG_DFL);
        sigset_t none;
        sigemptyset(&none);
        sigprocmask(SIG_SETMASK, &none, nullptr);
        // Close-on-exec: only their copies on 0, 1 and 2 reach the program.
        const int in = open("/dev/null", O_RDONLY | O_CLOEXEC);
        // The outputs are opened before chdir, so a relative path is taken from the caller's
        // folder, the same one ReadFile later reads it from.
        const int out = open(szOut, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        const int err = open(szErr, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (!sDir.empty() && chdir(sDir.c_str()) != 0)
            failure = {0, errno};
        else if (in < 0 || out < 0 || err < 0)
            failure = {1, errno};
        else
        {
            dup2(in, 0);
            dup2(out, 1);
            dup2(err, 2);
            // Done after the dup2 calls, so that a test can list 0, 1 or 2 and have the program
            // start without that stream.
            for (const int fd : closed)
                close(fd);
            // Returns only on failure. The search uses the PATH of this process, not the one in
            // envp.
            execvpe(args[0], args.data(), envp.data());
            failure = {2, errno};
        }
        [[maybe_unused]] const ssize_t n = write(report[1], &failure, sizeof failure);
        // _exit skips the exit handlers and the buffered output copied from the parent, which
        // would otherwise run or be written twice.
        _exit(127);
    }
    // The parent's own write end has to go before the read below: while it is open the pipe has no
    // end, and a successful exec would leave the read waiting for ever.
    close(report[1]);
    if (pid < 0)
    {
        close(report[0]);
        sWhy = std::string("fork: ") + std::strerror(errno);
        return -1;
    }
    SpawnFailure failure{};
    ssize_t n;
    // Blocks until exec closes the child's end or a failure record arrives. When Spawn returns a
    // pid, the new program has therefore already replaced the copy of the test.
    do
        n = read(report[0], &failure, sizeof failure);
    while (n < 0 && errno == EINTR);
    close(report[0]);
    if (n <= 0)
        return pid;
    // Collects the child that failed, which would otherwise stay behind as a zombie.
    waitpid(pid, nullptr, 0);
    if (failure.iStage == 0)
        sWhy = argv[0] + ": cannot enter " + sDir;
    else if (failure.iStage == 1)
        sWhy = argv[0] + ": cannot open its output in " + (sDir.empty() ? "." : sDir);
    else
        sWhy = "cannot run " + argv[0];
    sWhy += std::string(": ") + std::strerror(failure.iErrno);
    // The hint is for bare names only, since a name with a slash is not looked up on PATH.
    if (failure.iStage == 2 && failure.iErrno == ENOENT && argv[0].find('/') == std::string::npos)
        sWhy += " (not on PATH; scripts/setup installs it)";
    return -1;
}

// The exit status as a shell reports it, or -1 while the child runs.
int Reap(pid_t pid, bool bBlock)
{
    // An exit with 3 gives 3, and an end by SIGKILL gives 128 + 9 = 137. -1 also comes back when
    // waitpid fails, as it does for a child already collected, so a status can be had just once.
    int iStatus = 0;
    if (waitpid(pid, &iStatus, bBlock ? 0 : WNOHANG) != pid)
        return -1;
    return WIFEXITED(iStatus) ? WEXITSTATUS(iStatus) : 128 + WTERMSIG(iStatus);
}

// Asks a helper to end, and makes sure it has.
void Stop(pid_t& pid)
{
    // This check does more than skip idle helpers: kill with 0 would signal the test's own process
    // group, and with -1 every process it may signal.
    if (pid <= 0)
        return;
    kill(pid, SIGTERM);
    if (!PollUntil(5.0, [&] { return Reap(pid, false) >= 0; }))
    {
        kill(pid, SIGKILL);
        // This wait may block, because SIGKILL cannot be caught or ignored.
        Reap(pid, true);
    }
    pid = -1;
}

// Windows come and go while a test walks the tree (the program's, the window
// manager's frames, message boxes): a query about one that has just gone fails
// by its return value instead of ending the test, as Xlib's own handler would.
int KeepGoingOnXErrors(Display* pDisplay, XErrorEvent* pError)
{
    // Xlib ignores the return value; what matters is that the handler returns at all, so that the
    // failing call can report to its caller.
    if (pError->error_code == BadWindow || pError->error_code == BadDrawable)
        return 0;
    char szText[160] = "";
    XGetErrorText(pDisplay, pError->error_code, szText, sizeof szText);
    std::fprintf(stderr, "X error: %s (request %d)\n", szText, pError->request_code);
    return 0;
}

// Compares the whole title, first with WM_NAME and then, if that is missing or differs, with
// _NET_WM_NAME, which holds UTF-8. A window that has gone fails both queries and counts as no
// match.
bool TitleIs(Display* pDisplay, Window w, const char* szTitle)
{
    char* szName = nullptr;
    bool bMatch = false;
    if (XFetchName(pDisplay, w, &szName) && szName)
    {
        bMatch = std::strcmp(szName, szTitle) == 0;
        XFree(szName);
    }
    if (!bMatch)
    {
        XTextProperty prop;
        const Atom netName = XInternAtom(pDisplay, "_NET_WM_NAME", False);
        if (XGetTextProperty(pDisplay, w, &prop, netName) && prop.value)
        {
            bMatch = std::strcmp(reinterpret_cast<char*>(prop.value), szTitle) == 0;
            XFree(prop.value);
        }
    }
    return bMatch;
}

// Walks the tree depth first and returns the first match, or 0. The window passed in is tested as
// it is, while children that are not viewable are skipped with everything below them.
Window Search(Display* pDisplay, Window w, const char* szTitle)
{
    if (TitleIs(pDisplay, w, szTitle))
        return w;
    Window root, parent, *pChildren = nullptr;
    unsigned n = 0;
    Window found = 0;
    if (XQueryTree(pDisplay, w, &root, &parent, &pChildren, &n))
    {
        for (unsigned i = 0; i < n && !found; ++i)
        {
            XWindowAttributes attr;
            if (XGetWindowAttributes(pDisplay, pChildren[i], &attr) && attr.map_state == IsViewable)
                found = Search(pDisplay, pChildren[i], szTitle);
        }
        // Xlib allocates the list of children for the caller, so it is freed on every level,
        // whether or not a match was found.
        if (pChildren)
            XFree(pChildren);
    }
    return found;
}

// A window manager announces itself on the root window once it manages the
// screen.
bool WindowManagerAnnounced(Display* pDisplay)
{
    const Atom check = XInternAtom(pDisplay, "_NET_SUPPORTING_WM_CHECK", False);
    Atom type = 0;
    int iFormat = 0;
    unsigned long nItems = 0, nAfter = 0;
    unsigned char* pData = nullptr;
    // The call returns Success for a property that does not exist as well, so the item count is
    // what shows that one was there.
    const bool bFound =
        XGetWindowProperty(pDisplay, DefaultRootWindow(pDisplay), check, 0, 1, False, XA_WINDOW,
                           &type, &iFormat, &nItems, &nAfter, &pData) == Success &&
        nItems == 1;
    if (pData)
        XFree(pData);
    return bFound;
}

// Reads the display number Xvfb writes once it accepts connections.
std::string ReadDisplayNumber(int fd, double fSeconds)
{
    // The number can arrive in pieces, so reading goes on until the newline: "99" followed by "\n"
    // gives "99". An empty result means the time ran out or the writer ended.
    std::string sNumber;
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(fSeconds);
    while (sNumber.find('\n') == std::string::npos)
    {
        // The time left is worked out anew on each round, so fSeconds limits the whole wait and
        // not each poll. The test for zero or less below also keeps a negative timeout from poll,
        // which would take it as no limit.
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            end - std::chrono::steady_clock::now());
        pollfd p{fd, POLLIN, 0};
        if (left.count() <= 0 || poll(&p, 1, static_cast<int>(left.count())) <= 0)
            return "";
        char sz[16];
        const ssize_t n = read(fd, sz, sizeof sz);
        if (n <= 0)
            return ""; // the server ended
        sNumber.append(sz, static_cast<std::size_t>(n));
    }
    return sNumber.substr(0, sNumber.find('\n'));
}

// Keeps failure messages short: the last 2000 characters, where a program that failed usually says
// why.
std::string Tail(const std::string& sPath)
{
    const std::string s = ReadFile(sPath);
    return s.size() > 2000 ? s.substr(s.size() - 2000) : s;
}

} // namespace

// The order matters. Xlib ends the whole process when it finds its connection broken, so the
// connection is closed while the server still runs. The window manager goes before its server, and
// the logs go last, after their writers.
CXDisplay::~CXDisplay()
{
    if (pDisplay)
        XCloseDisplay(pDisplay);
    Stop(wm);
    Stop(xvfb);
    if (!sLogDir.empty())
    {
        std::error_code ec;
        // The form with an error code does not throw, which a destructor must not do.
        fs::remove_all(sLogDir, ec);
    }
}

// Takes the server away without warning to its clients. The test's own connection is closed first,
// as a broken one would make Xlib end the test. With pDisplay null, FindWindow, Grab, SendClose
// and ResizeScreen return early; a window manager's pid is kept for the destructor.
void CXDisplay::KillServer()
{
    if (pDisplay)
        XCloseDisplay(pDisplay);
    pDisplay = nullptr;
    if (xvfb > 0)
    {
        kill(xvfb, SIGKILL);
        Reap(xvfb, true);
        xvfb = -1;
    }
}

::testing::AssertionResult CXDisplay::Start(bool bWindowManager, int nScreens, ScreenSize size)
{
    if (xvfb > 0)
        return ::testing::AssertionFailure() << "the display " << sName << " is already started";
    try
    {
        sLogDir = testfolder::Make("skerry-display").string();
    }
    catch (const std::exception& e)
    {
        return ::testing::AssertionFailure() << e.what();
    }
    const std::vector<std::string> env = ChildEnvironment(nullptr, {});

    // Xvfb picks a free display itself and names it on the pipe once it
    // listens: no guessing at numbers, no race with another test's server.
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0)
        return ::testing::AssertionFailure() << "pipe: " << std::strerror(errno);
    std::string sWhy;
    const std::string sXvfbLog = sLogDir + "/xvfb.txt";
    // The number stays valid in the child, because fork keeps descriptor numbers and Spawn is told
    // to leave this one open across exec.
    std::vector<std::string> args = {"Xvfb", "-displayfd", std::to_string(fds[1])};
    const std::string sSize =
        std::to_string(size.nWidth) + "x" + std::to_string(size.nHeight) + "x24";
    for (int iScreen = 0; iScreen < nScreens; ++iScreen)
        args.insert(args.end(), {"-screen", std::to_string(iScreen), sSize});
    args.insert(args.end(), {"-nolisten", "tcp"});
    xvfb = Spawn(args, env, "", "", sXvfbLog, sWhy, fds[1]);
    // Once this copy is closed, Xvfb holds the last write end, and its early death ends the read
    // in ReadDisplayNumber at once instead of after 20 s.
    close(fds[1]);
    const std::string sNumber = xvfb > 0 ? ReadDisplayNumber(fds[0], 20.0) : "";
    close(fds[0]);
    if (xvfb <= 0)
        return ::testing::AssertionFailure() << "no X server for the test: " << sWhy;
    if (sNumber.empty())
        return ::testing::AssertionFailure()
               << "Xvfb did not name its display within 20 s; its stderr:\n"
               << Tail(sXvfbLog);
    sName = ":" + sNumber;

    // The handler applies to the whole process, so it also covers any other display this test
    // opens.
    XSetErrorHandler(KeepGoingOnXErrors);
    pDisplay = XOpenDisplay(sName.c_str());
    if (!pDisplay)
        return ::testing::AssertionFailure() << "cannot open the test's own display " << sName;

    if (!bWindowManager)
        return ::testing::AssertionSuccess();
    const std::string sWmLog = sLogDir + "/openbox.txt";
    wm = Spawn({"openbox"}, ChildEnvironment(&sName, {}), "", "", sWmLog, sWhy);
    if (wm <= 0)
        return ::testing::AssertionFailure() << "no window manager for the test: " << sWhy;
    bool bEnded = false;
    // Looks for an early end as well as the announcement, so a window manager that fails does not
    // cost the full 20 s. Reap gives the status once, hence the flag that carries it out of the
    // lambda.
    const bool bManaging = PollUntil(20.0, [&] {
        bEnded = Reap(wm, false) >= 0;
        return bEnded || WindowManagerAnnounced(pDisplay);
    });
    if (bEnded)
    {
        // The pid has been collected, and Stop must not signal the number again.
        wm = -1;
        return ::testing::AssertionFailure() << "openbox ended at once; its stderr:\n"
                                             << Tail(sWmLog);
    }
    if (!bManaging)
        return ::testing::AssertionFailure()
               << "openbox did not manage " << sName << " within 20 s; its stderr:\n"
               << Tail(sWmLog);
    return ::testing::AssertionSuccess();
}

// Returns 0 when the time runs out, and at once, without waiting, when there is no connection or
// no such screen.
Window CXDisplay::FindWindow(const char* szTitle, double fSeconds, int iScreen) const
{
    Window w = 0;
    if (pDisplay && iScreen >= 0 && iScreen < ScreenCount(pDisplay))
        PollUntil(fSeconds, [&] {
            return (w = Search(pDisplay, RootWindow(pDisplay, iScreen), szTitle)) != 0;
        });
    return w;
}

// Failure comes back as a default Capture. X refuses the image of a window that is not viewable or
// reaches off the screen; the error handler lets that pass and XGetImage returns null.
Capture CXDisplay::Grab(Window w) const
{
    Capture c;
    XWindowAttributes attr;
    if (!pDisplay || !XGetWindowAttributes(pDisplay, w, &attr))
        return c;
    XImage* pImage = XGetImage(pDisplay, w, 0, 0, static_cast<unsigned>(attr.width),
                               static_cast<unsigned>(attr.height), AllPlanes, ZPixmap);
    if (!pImage)
        return c;
    // The size is set after the image was obtained, so a capture with a width has its pixels too.
    // They are stored row by row, with the bits above the 24 of colour cleared.
    c.nWidth = attr.width;
    c.nHeight = attr.height;
    c.pixels.resize(static_cast<std::size_t>(c.nWidth) * c.nHeight);
    for (int y = 0; y < c.nHeight; ++y)
        for (int x = 0; x < c.nWidth; ++x)
            c.pixels[static_cast<std::size_t>(y) * c.nWidth + x] =
                static_cast<std::uint32_t>(XGetPixel(pImage, x, y)) & 0xFFFFFF;
    XDestroyImage(pImage);
    return c;
}

void CXDisplay::SendClose(Window w) const
{
    if (!pDisplay)
        return;
    // Builds the message a window manager sends when its close button is pressed, so the program
    // can end in its own way. With an empty event mask X delivers it to the client that created
    // the window.
    XEvent e;
    std::memset(&e, 0, sizeof e);
    e.xclient.type = ClientMessage;
    e.xclient.window = w;
    e.xclient.message_type = XInternAtom(pDisplay, "WM_PROTOCOLS", False);
    e.xclient.format = 32;
    e.xclient.data.l[0] = static_cast<long>(XInternAtom(pDisplay, "WM_DELETE_WINDOW", False));
    e.xclient.data.l[1] = CurrentTime;
    XSendEvent(pDisplay, w, False, NoEventMask, &e);
    // Xlib buffers requests, and without the flush this one could wait until some later call.
    XFlush(pDisplay);
}

::testing::AssertionResult CXDisplay::Xdotool(const std::vector<std::string>& args) const
{
    std::vector<std::string> argv{"xdotool"};
    argv.insert(argv.end(), args.begin(), args.end());
    // The joined text is for messages only. xdotool gets the arguments as a list, so no shell
    // splits or expands them.
    std::string sCommand;
    for (const std::string& s : argv)
        sCommand += (sCommand.empty() ? "" : " ") + s;
    if (sName.empty())
        return ::testing::AssertionFailure() << sCommand << ": the display is not started";
    // Opened anew and emptied by each call, so the text quoted in a failure belongs to this
    // command.
    const std::string sLog = sLogDir + "/xdotool.txt";
    std::string sWhy;
    pid_t pid = Spawn(argv, ChildEnvironment(&sName, {}), "", sLog, sLog, sWhy);
    if (pid <= 0)
        return ::testing::AssertionFailure() << sWhy;
    int iStatus = -1;
    // windowfocus --sync waits for the focus for ever; a window that never
    // takes it is a failure, not a hang.
    if (!PollUntil(30.0, [&] { return (iStatus = Reap(pid, false)) >= 0; }))
    {
        Stop(pid);
        return ::testing::AssertionFailure() << sCommand << ": did not finish within 30 s";
    }
    if (iStatus != 0)
        return ::testing::AssertionFailure()
               << sCommand << ": exit status " << iStatus << "; " << ReadFile(sLog);
    return ::testing::AssertionSuccess();
}

::testing::AssertionResult CXDisplay::ResizeScreen(int nWidth, int nHeight) const
{
    int iEventBase = 0, iErrorBase = 0;
    if (!pDisplay || !XRRQueryExtension(pDisplay, &iEventBase, &iErrorBase))
        return ::testing::AssertionFailure() << "the display " << sName << " has no RandR";
    const Window root = DefaultRootWindow(pDisplay);
    XRRScreenResources* pResources = XRRGetScreenResources(pDisplay, root);
    if (!pResources || pResources->ncrtc < 1 || pResources->noutput < 1)
    {
        if (pResources)
            XRRFreeScreenResources(pResources);
        return ::testing::AssertionFailure() << sName << ": RandR names no output to resize";
    }
    RROutput output = pResources->outputs[0];
    const RRCrtc crtc = pResources->crtcs[0];
    // A mode of this size that the server already lists is reused; one is created only when the
    // search ends with 0.
    RRMode mode = 0;
    for (int i = 0; i < pResources->nmode && !mode; ++i)
        if (static_cast<int>(pResources->modes[i].width) == nWidth &&
            static_cast<int>(pResources->modes[i].height) == nHeight)
            mode = pResources->modes[i].id;
    std::string sModeName = std::to_string(nWidth) + "x" + std::to_string(nHeight);
    if (!mode)
    {
        // A virtual screen needs no blanking, so the totals equal the visible size, and the clock
        // follows from 60 frames a second: 1024 x 768 gives 47185920. The name points into
        // sModeName, which must live until the mode is created.
        XRRModeInfo info{};
        info.width = static_cast<unsigned>(nWidth);
        info.height = static_cast<unsigned>(nHeight);
        info.hTotal = info.width;
        info.vTotal = info.height;
        info.dotClock = 60ul * info.hTotal * info.vTotal;
        info.name = sModeName.data();
        info.nameLength = static_cast<unsigned>(sModeName.size());
        mode = XRRCreateMode(pDisplay, root, &info);
        XRRAddOutputMode(pDisplay, output, mode);
    }
    // The output lets go of its mode first: the screen may not shrink below
    // a mode it shows. The physical size keeps 96 dots per inch.
    XRRSetCrtcConfig(pDisplay, pResources, crtc, CurrentTime, 0, 0, 0, RR_Rotate_0, nullptr, 0);
    // 96 dots per inch make 25.4 / 96 mm per pixel, written as 254 / 960 to stay in whole numbers:
    // 1024 pixels give 270 mm.
    XRRSetScreenSize(pDisplay, root, nWidth, nHeight, nWidth * 254 / 960, nHeight * 254 / 960);
    XRRSetCrtcConfig(pDisplay, pResources, crtc, CurrentTime, 0, 0, mode, RR_Rotate_0, &output, 1);
    XRRFreeScreenResources(pResources);
    // Waits until the server has handled the requests above. Their errors do not stop the
    // function, so the size read back from the root window decides the result.
    XSync(pDisplay, False);
    XWindowAttributes a{};
    XGetWindowAttributes(pDisplay, root, &a);
    if (a.width != nWidth || a.height != nHeight)
        return ::testing::AssertionFailure()
               << sName << ": the screen is " << a.width << " x " << a.height
               << " after asking for " << nWidth << " x " << nHeight;
    return ::testing::AssertionSuccess();
}

::testing::AssertionResult CXDisplay::HoldKeyUntil(Window w, const char* szKey,
                                                   const std::function<bool()>& until,
                                                   double fSeconds) const
{
    // Keyboard focus follows the pointer on a bare X server: put it inside.
    const std::string sWindow = std::to_string(w);
    ::testing::AssertionResult down =
        Xdotool({"windowfocus", "--sync", sWindow, "mousemove", "--window", sWindow, "300", "300",
                 "keydown", szKey});
    if (!down)
        return down;
    // The outcome is kept and judged after the key is released, so that a wait that failed does
    // not leave the key down for what follows.
    const bool bHappened = PollUntil(fSeconds, until);
    ::testing::AssertionResult up = Xdotool({"keyup", szKey});
    if (!up)
        return up;
    if (!bHappened)
        return ::testing::AssertionFailure()
               << szKey << " held for " << fSeconds << " s, and what it should do did not happen";
    return ::testing::AssertionSuccess();
}

::testing::AssertionResult CXDisplay::TapKey(Window w, const char* szKey) const
{
    // Press and release belong to a single xdotool run, so no separate keyup is needed.
    const std::string sWindow = std::to_string(w);
    return Xdotool({"windowfocus", "--sync", sWindow, "mousemove", "--window", sWindow, "300",
                    "300", "key", szKey});
}

// Kills without asking first, so a test that fails halfway is not held up by a program that does
// not end.
CXProgram::~CXProgram()
{
    if (pid > 0)
    {
        kill(pid, SIGKILL);
        Reap(pid, true);
    }
}

::testing::AssertionResult CXProgram::Start(const CXDisplay& display, const Launch& launch)
{
    if (display.Name().empty())
        return ::testing::AssertionFailure() << launch.sProgram << ": the display is not started";
    return Run(&display.Name(), launch);
}

::testing::AssertionResult CXProgram::StartWithoutDisplay(const Launch& launch)
{
    return Run(nullptr, launch);
}

::testing::AssertionResult CXProgram::Run(const std::string* pDisplayName, const Launch& launch)
{
    // One object can run several programs in turn: Ended and WaitExit set pid back to -1, after
    // which a new start is accepted.
    if (pid > 0)
        return ::testing::AssertionFailure() << launch.sProgram << " is already running";
    // Clears the status of an earlier run, which would otherwise still be there if this start
    // fails.
    iStatus = -1;
    const std::string& sOutputDir = launch.sOutputDir.empty() ? launch.sWorkDir : launch.sOutputDir;
    sOutPath = sOutputDir + "/stdout.txt";
    sErrPath = sOutputDir + "/stderr.txt";
    std::vector<std::string> argv{launch.sProgram};
    argv.insert(argv.end(), launch.args.begin(), launch.args.end());
    std::string sWhy;
    pid = Spawn(argv, ChildEnvironment(pDisplayName, launch.environment), launch.sWorkDir, sOutPath,
                sErrPath, sWhy, -1, launch.closed);
    if (pid <= 0)
        return ::testing::AssertionFailure() << sWhy;
    return ::testing::AssertionSuccess();
}

// Collects the status on the first call after the end and keeps it in iStatus; later calls just
// answer true. It is also true for a program that was not started.
bool CXProgram::Ended()
{
    if (pid > 0 && (iStatus = Reap(pid, false)) >= 0)
        pid = -1;
    return pid <= 0;
}

// Returns the status as Reap gives it. -1 means that the program had to be killed when the time
// ran out, or that none was started; an end by a signal from elsewhere gives 128 plus its number.
int CXProgram::WaitExit(double fSeconds)
{
    if (!PollUntil(fSeconds, [&] { return Ended(); }))
    {
        kill(pid, SIGKILL);
        Reap(pid, true);
        pid = -1;
        iStatus = -1;
    }
    return iStatus;
}

// Can be called while the program runs, and then gives what has reached the file so far.
std::string CXProgram::Stdout() const
{
    return ReadFile(sOutPath);
}

std::string CXProgram::Stderr() const
{
    return ReadFile(sErrPath);
}

std::ostream& operator<<(std::ostream& out, const Box& box)
{
    return out << box.x << ", " << box.y << ", " << box.nWidth << " x " << box.nHeight;
}

// The window's outer box in root coordinates, border included: 300 wide with a border of 1 gives
// 302. X measures from inside the border, so the outer corner is at minus its width. A window that
// has gone gives an empty box.
Box RootBox(Display* pDisplay, Window w)
{
    XWindowAttributes a{};
    if (!XGetWindowAttributes(pDisplay, w, &a))
        return {};
    int x = 0, y = 0;
    Window child;
    XTranslateCoordinates(pDisplay, w, DefaultRootWindow(pDisplay), -a.border_width,
                          -a.border_width, &x, &y, &child);
    return {x, y, a.width + 2 * a.border_width, a.height + 2 * a.border_width};
}

// Climbs until the parent is the root window, which ends at the window manager's frame, or at w
// itself if nothing has wrapped it. If a window vanishes on the way, the last one reached is
// returned.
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

::testing::AssertionResult ShowsTheScene(const CXDisplay& x, Window w, double fSeconds)
{
    // The last capture outlives the lambda so that the failure message can describe it. The scene
    // counts as shown when no pixel has the clear colour and more than 20 in the top left 200 x 32
    // have the text's; the window must be at least that large.
    Capture c;
    const bool bShown = PollUntil(fSeconds, [&] {
        c = x.Grab(w);
        return c.nWidth > 0 && c.CountColour(kClearColour, 0, 0, c.nWidth, c.nHeight) == 0 &&
               c.CountColour(kRateTextColour, 0, 0, 200, 32) > 20;
    });
    if (bShown)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure()
           << "no scene: " << c.nWidth << " wide, "
           << (c.nWidth > 0 ? c.CountColour(kClearColour, 0, 0, c.nWidth, c.nHeight) : 0)
           << " pixels of the clear colour";
}

// Runs a program to its end without a display. If it does not start, sErr carries the reason in
// place of the program's own output. An empty args makes at(0) throw.
ProgramRun RunProgram(const std::vector<std::string>& args, const std::string& sWorkDir,
                      double fSeconds)
{
    ProgramRun run;
    CXProgram program;
    const ::testing::AssertionResult started = program.StartWithoutDisplay(
        {.sProgram = args.at(0),
         .sWorkDir = sWorkDir,
         .args = std::vector<std::string>(args.begin() + 1, args.end())});
    if (!started)
    {
        run.sErr = started.message();
        return run;
    }
    // The wait comes before the files are read, so that they hold everything the program wrote.
    run.iStatus = program.WaitExit(fSeconds);
    run.sOut = program.Stdout();
    run.sErr = program.Stderr();
    return run;
}

// Builds a fresh folder under sRoot, deleting what an earlier call left under the same name. The
// media are copied, so spoiling the files in broken does not touch the source.
std::string MakeWorkDir(const std::string& sRoot, const char* szName, const std::string& sMedia,
                        const std::vector<const char*>& broken)
{
    const fs::path dir = fs::path(sRoot) / szName;
    fs::remove_all(dir);
    fs::create_directories(dir);
    fs::copy(sMedia, dir / "media", fs::copy_options::recursive);
    // Opening with trunc and closing at once leaves a file that exists but has no bytes, unlike
    // one that is missing.
    for (const char* szFile : broken)
        std::ofstream(dir / "media" / szFile, std::ios::trunc);
    return dir.string();
}
