#pragma once
// The X side of the program's window, for what SDL leaves to the program: a
// window destroyed by another client (xdotool windowclose, a killed frame),
// a screen that changes size, the desktop's resources.
// Xlib's own answer to the first request on a window that is gone is to end
// the process with status 1; here it becomes the window being closed.

struct SDL_Window;
union SDL_Event;
struct _XDisplay; // Xlib's Display

namespace platform::desktop
{

// Before anything opens a display: the render threads swap through one X
// connection (GlxContext.cpp), two of them at once where two frames are in
// flight, and Xlib locks a connection only if told before its first call.
void PrepareXThreads();

// Before SDL opens the display, so that SDL's own handler passes errors on to
// this one. Errors about anything but the watched window still end the
// process as Xlib's handler does. A connection that breaks (the server went
// away) ends the process with status 1 and one line naming the display.
void InstallXErrorHandler();

// Before SDL opens the display: a name that gives a screen other than the
// first (":0.1") has SDL make its windows on that screen. An SDL_VIDEO_X11_XRANDR
// set in the environment still wins.
void UseTheNamedXScreen();

// Around a call on pDisplay that crashes when its server goes away during it:
// the GL driver's first GLX call on a connection reads the server's answers
// without checking that they came, and a server that went away meanwhile ends
// the process by SIGSEGV inside it. Between the two calls, such a fault on a
// connection whose server hung up ends the process as a broken connection
// does; any other takes its default course. One thread, one call at a time.
void GuardXConnection(_XDisplay* pDisplay);
void UnguardXConnection();

// The window whose loss is watched for; null stops watching. Not an X11
// window (the offscreen driver): nothing is watched.
void WatchXWindow(SDL_Window* pWindow);

// A GLX drawable of the program's own on the watched window (0: none); an
// error on it means the window is gone.
void WatchXDrawable(unsigned long uDrawable);

// True once, the first time it is asked after the watched window was found
// gone: by an error on it (from any thread: the render thread presents to it)
// or by its DestroyNotify.
bool TakeXWindowLost();

// Whether the watched window has been found gone, asked as often as needed.
bool XWindowGone();

// Whether SDL's video driver is X11 and no window manager runs on its display
// (EWMH's _NET_SUPPORTING_WM_CHECK, on a window that still names itself):
// nobody there would honour a request to go fullscreen. False on any other
// driver.
bool XWithoutWindowManager();

// The dots per inch the desktop asks text to be drawn at (Xft.dpi in the X
// server's resources, which xrdb loads), or 0 where it says none or SDL does
// not drive X11.
double XResourceDpi();

// The screen pWindow is on is watched for a change of its size (RandR, as
// xrandr -s makes one); TakeXScreenResized is true once after each. XRootSize
// is that screen's size now.
void WatchXScreen(SDL_Window* pWindow);
bool TakeXScreenResized();
bool XRootSize(SDL_Window* pWindow, int* pWidth, int* pHeight);

// Looks at an SDL_SYSWMEVENT for the watched window's DestroyNotify and its
// screen's change of size.
void NoteXEvent(const SDL_Event& event);

} // namespace platform::desktop
