/*
 * Starts a program as a child process and drives it through its X window. Launch forks the child,
 * FindWindow polls the window tree for its title, and the handle found is what Grab, HoldKey,
 * TapKey and SendClose take. WaitExit then collects the status. The display connection and the
 * child's pid are the shared state: pid is positive only while a child is still to be reaped, and
 * the destructor relies on that. Waiting is done by polling against a monotonic deadline.
 */
#include "XSession.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>
#include <X11/Xatom.h>
#include <X11/Xutil.h>

void Sleep(double fSeconds)
{
    timespec ts;
    ts.tv_sec = static_cast<time_t>(fSeconds);
    // The fraction left after the whole seconds, in nanoseconds: 2.5 gives tv_sec 2 and tv_nsec
    // 500000000.
    ts.tv_nsec = static_cast<long>((fSeconds - static_cast<double>(ts.tv_sec)) * 1e9);
    nanosleep(&ts, nullptr);
}

static double Now()
{
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

// The rectangle is half-open, x1 and y1 excluded, and must lie inside both captures: 0, 60, 600,
// 600 compares 600 * 540 pixels.
int Capture::CountDifferent(const Capture& other, int x0, int y0, int x1, int y1) const
{
    int n = 0;
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x)
            n += At(x, y) != other.At(x, y);
    return n;
}

int Capture::CountColour(std::uint32_t rgb, int x0, int y0, int x1, int y1) const
{
    int n = 0;
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x)
            n += At(x, y) == rgb;
    return n;
}

// Windows come and go while a test walks the tree (the program's, the window
// manager's frames, message boxes): a query about one that has just gone fails
// by its return value instead of ending the test, as Xlib's own handler would.
static int KeepGoingOnXErrors(Display* pDisplay, XErrorEvent* pError)
{
    if (pError->error_code == BadWindow || pError->error_code == BadDrawable)
        return 0;
    char szText[160] = "";
    XGetErrorText(pDisplay, pError->error_code, szText, sizeof szText);
    std::fprintf(stderr, "X error: %s (request %d)\n", szText, pError->request_code);
    return 0;
}

XSession::XSession()
{
    // The handler is process-wide, not tied to this connection, so it is set before the display is
    // opened.
    XSetErrorHandler(KeepGoingOnXErrors);
    pDisplay = XOpenDisplay(nullptr);
}

XSession::~XSession()
{
    if (pid > 0)
    {
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
    }
    if (pDisplay)
        XCloseDisplay(pDisplay);
}

bool XSession::Launch(const std::string& sProgram, const std::string& sWorkDir)
{
    sStderrPath = sWorkDir + "/stderr.txt";
    // A true result means only that the fork worked. A failed chdir or exec shows up later, as
    // status 126 or 127 from WaitExit.
    pid = fork();
    if (pid < 0)
        return false;
    if (pid == 0)
    {
        // Ends with the test, even when the test is killed for taking too long.
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        // The child leaves by _exit, so the exit handlers and stdio buffers it copied from the
        // test do not run or flush a second time.
        if (chdir(sWorkDir.c_str()) != 0)
            _exit(126);
        const int fd = open(sStderrPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (fd >= 0)
        {
            // Descriptor 2 survives the exec, so the program writes its stderr to the file. If the
            // open failed, it keeps the test's own stderr.
            dup2(fd, 2);
            close(fd);
        }
        execl(sProgram.c_str(), sProgram.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    return true;
}

static bool TitleIs(Display* pDisplay, Window w, const char* szTitle)
{
    char* szName = nullptr;
    bool bMatch = false;
    if (XFetchName(pDisplay, w, &szName) && szName)
    {
        bMatch = std::strcmp(szName, szTitle) == 0;
        XFree(szName);
    }
    // Falls back to the _NET_WM_NAME property when WM_NAME is absent or different. Both must match
    // the whole title exactly.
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

// Depth first, a window before its children; the first match ends the search.
static Window Search(Display* pDisplay, Window w, const char* szTitle)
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
            // A child that is not viewable is skipped with its whole subtree, and so is one that
            // vanished since the query.
            if (XGetWindowAttributes(pDisplay, pChildren[i], &attr) && attr.map_state == IsViewable)
                found = Search(pDisplay, pChildren[i], szTitle);
        }
        if (pChildren)
            XFree(pChildren);
    }
    return found;
}

// Searches the whole tree again every 50 ms, since the window may appear at any moment. With
// fSeconds at 0 it returns 0 without searching.
Window XSession::FindWindow(const char* szTitle, double fSeconds)
{
    const double fEnd = Now() + fSeconds;
    while (Now() < fEnd)
    {
        const Window w = Search(pDisplay, DefaultRootWindow(pDisplay), szTitle);
        if (w)
            return w;
        Sleep(0.05);
    }
    return 0;
}

// A window that is gone gives an empty capture with nWidth 0, so check the size before reading
// pixels.
Capture XSession::Grab(Window w)
{
    Capture c;
    XWindowAttributes attr;
    if (!XGetWindowAttributes(pDisplay, w, &attr))
        return c;
    XImage* pImage = XGetImage(pDisplay, w, 0, 0, static_cast<unsigned>(attr.width),
                               static_cast<unsigned>(attr.height), AllPlanes, ZPixmap);
    if (!pImage)
        return c;
    c.nWidth = attr.width;
    c.nHeight = attr.height;
    c.pixels.resize(static_cast<std::size_t>(c.nWidth) * c.nHeight);
    // Stored row by row, as At reads them; the mask drops whatever lies above the 24 colour bits,
    // so equal colours compare equal.
    for (int y = 0; y < c.nHeight; ++y)
        for (int x = 0; x < c.nWidth; ++x)
            c.pixels[static_cast<std::size_t>(y) * c.nWidth + x] =
                static_cast<std::uint32_t>(XGetPixel(pImage, x, y)) & 0xFFFFFF;
    XDestroyImage(pImage);
    return c;
}

void XSession::SendClose(Window w)
{
    XEvent e;
    std::memset(&e, 0, sizeof e);
    e.xclient.type = ClientMessage;
    e.xclient.window = w;
    e.xclient.message_type = XInternAtom(pDisplay, "WM_PROTOCOLS", False);
    e.xclient.format = 32;
    e.xclient.data.l[0] = static_cast<long>(XInternAtom(pDisplay, "WM_DELETE_WINDOW", False));
    e.xclient.data.l[1] = CurrentTime;
    XSendEvent(pDisplay, w, False, NoEventMask, &e);
    // XSendEvent only queues the request; without the flush it could stay in the client's buffer
    // while the test waits.
    XFlush(pDisplay);
}

// Blocks until the command ends, which keeps key presses in order. A failure is printed but not
// returned.
static void Xdotool(const std::string& sArgs)
{
    const std::string cmd = "xdotool " + sArgs + " >/dev/null 2>&1";
    if (std::system(cmd.c_str()) != 0)
        std::fprintf(stderr, "e2e: '%s' failed\n", cmd.c_str());
}

void XSession::HoldKey(Window w, const char* szKey, double fSeconds)
{
    // Keyboard focus follows the pointer on a bare X server: put it inside.
    Xdotool("windowfocus --sync " + std::to_string(w));
    Xdotool("mousemove --window " + std::to_string(w) + " 300 300");
    Xdotool(std::string("keydown ") + szKey);
    Sleep(fSeconds);
    Xdotool(std::string("keyup ") + szKey);
}

void XSession::TapKey(Window w, const char* szKey)
{
    HoldKey(w, szKey, 0.15);
}

int XSession::WaitExit(double fSeconds)
{
    const double fEnd = Now() + fSeconds;
    while (Now() < fEnd)
    {
        int status = 0;
        const pid_t r = waitpid(pid, &status, WNOHANG);
        if (r == pid)
        {
            // Once reaped, the pid may be reused by the system; clearing it keeps the destructor
            // from killing a stranger.
            pid = -1;
            if (WIFEXITED(status))
                return WEXITSTATUS(status);
            // Death by a signal is told apart as a shell does it: signal 11 gives 139.
            return 128 + WTERMSIG(status);
        }
        Sleep(0.02);
    }
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    pid = -1;
    return -1;
}

// Can be read while the program runs, giving what it has written so far.
std::string XSession::Stderr() const
{
    std::ifstream in(sStderrPath);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

std::string MakeWorkDir(const std::string& sRoot, const char* szName, const std::string& sMedia,
                        std::initializer_list<const char*> missing)
{
    namespace fs = std::filesystem;
    const fs::path dir = fs::path(sRoot) / szName;
    // Leftovers of an earlier run are deleted first, so sRoot/szName must hold nothing worth
    // keeping.
    fs::remove_all(dir);
    fs::create_directories(dir);
    fs::copy(sMedia, dir / "media", fs::copy_options::recursive);
    // Removing a file that does not exist is no error here, so a misspelt name leaves the media
    // complete.
    for (const char* szFile : missing)
        fs::remove(dir / "media" / szFile);
    return dir.string();
}
