// An X error handler and the DestroyNotify of the program's window.

#include "platform/desktop/X11Window.h"

#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xlib.h>
#include <X11/Xproto.h>

#include <atomic>

namespace
{

XErrorHandler g_pfnPreviousHandler = nullptr;
bool g_bHandlerInstalled = false;
std::atomic<unsigned long> g_uWatched{0};
std::atomic<bool> g_bLost{false}; // not yet taken
std::atomic<bool> g_bGone{false}; // for good

void NoteLost()
{
    g_bGone.store(true);
    g_bLost.store(true);
}

// Runs on whichever thread reads the error, with Xlib's lock held: it may only
// record. BadWindow and BadDrawable on the watched window mean it no longer
// exists; every frame presented before the program notices gives one more.
int OnXError(Display* pDisplay, XErrorEvent* pError)
{
    const unsigned long uWatched = g_uWatched.load();
    if (uWatched != 0 && pError->resourceid == uWatched &&
        (pError->error_code == BadWindow || pError->error_code == BadDrawable))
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

} // namespace

namespace platform
{

void InstallXErrorHandler()
{
    if (g_bHandlerInstalled)
        return;
    g_pfnPreviousHandler = XSetErrorHandler(OnXError);
    g_bHandlerInstalled = true;
}

void WatchXWindow(SDL_Window* pWindow)
{
    g_bLost.store(false);
    g_bGone.store(false);
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (pWindow == nullptr || !SDL_GetWindowWMInfo(pWindow, &info) ||
        info.subsystem != SDL_SYSWM_X11)
    {
        g_uWatched.store(0);
        return;
    }
    g_uWatched.store(info.info.x11.window);
    // DestroyNotify reaches the program only as a window-manager event.
    SDL_EventState(SDL_SYSWMEVENT, SDL_ENABLE);
}

bool TakeXWindowLost()
{
    return g_bLost.exchange(false);
}

bool XWindowGone()
{
    return g_bGone.load();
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
}

} // namespace platform
