// The X error handlers, a guard over the driver's first call on a
// connection, the DestroyNotify of the program's window, the size of its
// screen, and what the server's resources say of the desktop.

#include "platform/desktop/X11Window.h"
#include "platform/desktop/SdlVideo.h"

#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xproto.h>
#include <X11/Xresource.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <poll.h>
#include <sys/socket.h>

#include "platform/os/CommandLine.h"

// The desktop's own names, and those of the layers it implements and calls.
using namespace platform;
using namespace platform::desktop;

namespace
{

XErrorHandler g_pfnPreviousHandler = nullptr;
bool g_bHandlerInstalled = false;
std::atomic<unsigned long> g_uWatched{0};
std::atomic<unsigned long> g_uWatchedDrawable{0};
std::atomic<bool> g_bLost{false}; // not yet taken
std::atomic<bool> g_bGone{false}; // for good
// The root window of the program's window's screen, and whether its size
// changed since last asked. The event pump alone reads and writes them.
Window g_uRoot = 0;
bool g_bScreenResized = false;

void NoteLost()
{
    g_bGone.store(true);
    g_bLost.store(true);
}

// Runs on whichever thread reads the error, with Xlib's lock held: it may only
// record. BadWindow and BadDrawable on the watched window mean it no longer
// exists; every frame presented before the program notices gives one more.
// So does any error on the GLX drawable made on it, which goes with it.
int OnXError(Display* pDisplay, XErrorEvent* pError)
{
    const unsigned long uWatched = g_uWatched.load();
    const unsigned long uDrawable = g_uWatchedDrawable.load();
    if ((uWatched != 0 && pError->resourceid == uWatched &&
         (pError->error_code == BadWindow || pError->error_code == BadDrawable)) ||
        (uDrawable != 0 && pError->resourceid == uDrawable))
    {
        NoteLost();
        return 0;
    }
    // SDL's event pump translates coordinates through the window's parent,
    // the window manager's frame, which the manager may destroy at any moment
    // (it does when the window goes fullscreen): that error says only that
    // the frame is gone, and the next event brings the new one.
    if (pError->error_code == BadWindow && pError->request_code == X_TranslateCoords)
        return 0;
    return g_pfnPreviousHandler != nullptr ? g_pfnPreviousHandler(pDisplay, pError) : 0;
}

// What the process says when it ends over a lost server, formatted before it
// is needed: the fault guard below may only write it.
struct LostLine
{
    char sz[256];
    std::size_t n = 0;
};

LostLine FormatLostLine(Display* pDisplay)
{
    LostLine line;
    const int n =
        std::snprintf(line.sz, sizeof line.sz, "%s: the X server went away (DISPLAY=%s); ending\n",
                      os::kProgramName, XDisplayString(pDisplay));
    line.n = n < 0 ? 0 : std::min<std::size_t>(static_cast<std::size_t>(n), sizeof line.sz - 1);
    return line;
}

// Xlib calls this once a connection has broken, on whichever thread noticed,
// and would end the process itself if it returned.
int OnXConnectionLost(Display* pDisplay)
{
    const LostLine line = FormatLostLine(pDisplay);
    EndOverLostDisplay(line.sz, line.n);
}

// The guarded connection's socket, and what to say if its server is gone.
int g_iGuardedSocket = -1;
LostLine g_guardedLine;
struct sigaction g_previousFault;

// The server closed the socket: what is left to read ends in end-of-file.
// Both calls are safe in a signal handler.
bool SocketHungUp(int iSocket)
{
    pollfd poll_fd{iSocket, POLLIN, 0};
    if (poll(&poll_fd, 1, 0) <= 0)
        return false;
    char c;
    const ssize_t n = recv(iSocket, &c, 1, MSG_PEEK | MSG_DONTWAIT);
    return n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR);
}

// SA_RESETHAND has put the default action back: where the server still
// answers, the fault recurs on return and ends the process as it would have.
void OnFaultWhileGuarded(int)
{
    if (g_iGuardedSocket >= 0 && SocketHungUp(g_iGuardedSocket))
        EndOverLostDisplay(g_guardedLine.sz, g_guardedLine.n);
}

// The window a _NET_SUPPORTING_WM_CHECK property on w names, or 0.
Window CheckWindow(Display* pDisplay, Window w, Atom check)
{
    Atom type = 0;
    int iFormat = 0;
    unsigned long nItems = 0, nLeft = 0;
    unsigned char* pData = nullptr;
    Window named = 0;
    if (XGetWindowProperty(pDisplay, w, check, 0, 1, False, XA_WINDOW, &type, &iFormat, &nItems,
                           &nLeft, &pData) == Success &&
        type == XA_WINDOW && iFormat == 32 && nItems == 1)
        named = static_cast<Window>(*reinterpret_cast<unsigned long*>(pData));
    if (pData != nullptr)
        XFree(pData);
    return named;
}

// SDL's own connection is reached only through a window; a short one asks
// the same server. Null where SDL does not drive X11, or where the display
// cannot be opened here.
Display* OpenSameServer()
{
    return VideoDriverIs("x11") ? XOpenDisplay(nullptr) : nullptr;
}

// SDL's connection and X window behind pWindow, where it is an X11 window.
bool X11InfoOf(SDL_Window* pWindow, SDL_SysWMinfo* pInfo)
{
    SDL_VERSION(&pInfo->version);
    return pWindow != nullptr && SDL_GetWindowWMInfo(pWindow, pInfo) &&
           pInfo->subsystem == SDL_SYSWM_X11;
}

// The root window of pWindow's screen, as SDL's connection sees it now.
bool RootOf(SDL_Window* pWindow, SDL_SysWMinfo* pInfo, XWindowAttributes* pRoot)
{
    XWindowAttributes window;
    return X11InfoOf(pWindow, pInfo) &&
           XGetWindowAttributes(pInfo->info.x11.display, pInfo->info.x11.window, &window) &&
           XGetWindowAttributes(pInfo->info.x11.display, window.root, pRoot);
}

} // namespace

namespace platform::desktop
{

void PrepareXThreads()
{
    XInitThreads();
}

void InstallXErrorHandler()
{
    if (g_bHandlerInstalled)
        return;
    g_pfnPreviousHandler = XSetErrorHandler(OnXError);
    XSetIOErrorHandler(OnXConnectionLost);
    g_bHandlerInstalled = true;
}

void UseTheNamedXScreen()
{
    // SDL lists the displays of every screen, each screen's at its own (0, 0),
    // and without a primary output starts with screen 0's; a window then goes
    // to the first display that holds its centre, screen 0's whatever the
    // name says. Without RandR SDL lists the default screen alone, the one the
    // display's name gives, as one display of its whole size.
    const char* szName = XDisplayName(nullptr);
    const char* szColon = szName != nullptr ? std::strrchr(szName, ':') : nullptr;
    const char* szDot = szColon != nullptr ? std::strchr(szColon, '.') : nullptr;
    if (szDot != nullptr && std::strtol(szDot + 1, nullptr, 10) > 0)
        SDL_SetHint(SDL_HINT_VIDEO_X11_XRANDR, "0");
}

void GuardXConnection(Display* pDisplay)
{
    g_guardedLine = FormatLostLine(pDisplay);
    g_iGuardedSocket = ConnectionNumber(pDisplay);
    struct sigaction fault;
    std::memset(&fault, 0, sizeof fault);
    fault.sa_handler = OnFaultWhileGuarded;
    fault.sa_flags = SA_RESETHAND;
    sigemptyset(&fault.sa_mask);
    sigaction(SIGSEGV, &fault, &g_previousFault);
}

void UnguardXConnection()
{
    sigaction(SIGSEGV, &g_previousFault, nullptr);
    g_iGuardedSocket = -1;
}

void WatchXWindow(SDL_Window* pWindow)
{
    g_bLost.store(false);
    g_bGone.store(false);
    g_uWatchedDrawable.store(0);
    SDL_SysWMinfo info;
    if (!X11InfoOf(pWindow, &info))
    {
        g_uWatched.store(0);
        return;
    }
    g_uWatched.store(info.info.x11.window);
    // DestroyNotify reaches the program only as a window-manager event.
    SDL_EventState(SDL_SYSWMEVENT, SDL_ENABLE);
}

void WatchXDrawable(unsigned long uDrawable)
{
    g_uWatchedDrawable.store(uDrawable);
}

bool TakeXWindowLost()
{
    return g_bLost.exchange(false);
}

bool XWindowGone()
{
    return g_bGone.load();
}

bool XWithoutWindowManager()
{
    // A display that cannot be opened here is no bare server to cover.
    Display* pDisplay = OpenSameServer();
    if (pDisplay == nullptr)
        return false;
    const Atom check = XInternAtom(pDisplay, "_NET_SUPPORTING_WM_CHECK", False);
    // A manager that ended leaves the root's property naming a window that is
    // gone: the error that asking it gives must not end the process.
    XSync(pDisplay, False);
    XErrorHandler pfnPrevious = XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
    const Window named = CheckWindow(pDisplay, DefaultRootWindow(pDisplay), check);
    const bool bRuns = named != 0 && CheckWindow(pDisplay, named, check) == named;
    XSync(pDisplay, False);
    XSetErrorHandler(pfnPrevious);
    XCloseDisplay(pDisplay);
    return !bRuns;
}

double XResourceDpi()
{
    Display* pDisplay = OpenSameServer();
    if (pDisplay == nullptr)
        return 0.0;
    double fDpi = 0.0;
    // What xrdb loaded, as the root window's RESOURCE_MANAGER held it when
    // the connection opened.
    if (const char* szResources = XResourceManagerString(pDisplay))
    {
        XrmInitialize();
        XrmDatabase database = XrmGetStringDatabase(szResources);
        char* szType = nullptr;
        XrmValue value{};
        if (database != nullptr &&
            XrmGetResource(database, "Xft.dpi", "Xft.Dpi", &szType, &value) &&
            value.addr != nullptr)
            fDpi = std::strtod(value.addr, nullptr);
        if (database != nullptr)
            XrmDestroyDatabase(database);
    }
    XCloseDisplay(pDisplay);
    return fDpi;
}

void WatchXScreen(SDL_Window* pWindow)
{
    g_uRoot = 0;
    g_bScreenResized = false;
    SDL_SysWMinfo info;
    XWindowAttributes root;
    if (!RootOf(pWindow, &info, &root))
        return;
    g_uRoot = root.root;
    // The root's ConfigureNotify tells its new size; added to whatever SDL
    // asks of the root, which a second XSelectInput would otherwise replace.
    XSelectInput(info.info.x11.display, g_uRoot, root.your_event_mask | StructureNotifyMask);
    SDL_EventState(SDL_SYSWMEVENT, SDL_ENABLE);
}

bool TakeXScreenResized()
{
    const bool bResized = g_bScreenResized;
    g_bScreenResized = false;
    return bResized;
}

bool XRootSize(SDL_Window* pWindow, int* pWidth, int* pHeight)
{
    SDL_SysWMinfo info;
    XWindowAttributes root;
    if (!RootOf(pWindow, &info, &root))
        return false;
    *pWidth = root.width;
    *pHeight = root.height;
    return true;
}

void NoteXEvent(const SDL_Event& event)
{
    if (event.type != SDL_SYSWMEVENT || event.syswm.msg == nullptr ||
        event.syswm.msg->subsystem != SDL_SYSWM_X11)
        return;
    const XEvent& xEvent = event.syswm.msg->msg.x11.event;
    const unsigned long uWatched = g_uWatched.load();
    if (uWatched != 0 && xEvent.type == DestroyNotify && xEvent.xdestroywindow.window == uWatched)
        NoteLost();
    if (g_uRoot != 0 && xEvent.type == ConfigureNotify && xEvent.xconfigure.window == g_uRoot)
        g_bScreenResized = true;
}

} // namespace platform::desktop
