// The native half of the window layer over SDL2 (Windowing.cpp keeps the
// rest). The window backend insists on a real display; the offscreen backend
// uses SDL's offscreen driver.

#include <SDL.h>
#include <SDL_image.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <unistd.h>

#include "platform/desktop/GamePad.h"
#include "platform/desktop/NativeSurface.h"
#include "platform/desktop/SdlGlWindow.h"
#include "platform/desktop/SdlVideo.h"
#include "platform/desktop/WaylandWindow.h"
#include "platform/desktop/WindowIcon.h"
#include "platform/desktop/X11Window.h"
#include "platform/os/CommandLine.h"
#include "platform/os/Process.h"
#include "platform/window/WindowNative.h"

// The desktop's own names, and those of the layers it implements and calls.
using namespace platform;
using namespace platform::desktop;

namespace
{

// The SDL window behind the program's one window. Sizes and places here are
// the display's pixels.
struct SdlWindow
{
    NativeSurface surface; // the SDL window, what the device's GL context draws on
    // The outer frame the program asked for, and how many more event pumps
    // may still bring the window manager's frame size (0: none awaited).
    int iOuterX = 0, iOuterY = 0, iOuterWidth = 0, iOuterHeight = 0;
    int iFramePumps = 0;
    bool bFramed = false; // the frame has been fitted once
    // The display's pixels per pixel of the program's, each way.
    int iScale = 1;
    bool bShown = false;
    bool bStartFullscreen = false; // --fullscreen: once shown
    // Covering the screen where no window manager runs, and the place and
    // size the window gives back after.
    bool bCovering = false;
    SDL_Rect windowed{};
};

constexpr int kFramePumps = 2000;

int g_iVideoUsers = 0;
platform::Backend g_eVideoBackend = platform::Backend::Window;
SdlWindow g_window;
// While set, the loop waits in SDL for the next event; an ending signal then
// pushes one so that the wait ends at once.
std::atomic<bool> g_bWaiting{false};

// On X11 the window manager tells its frame only once the window is mapped,
// some events after SDL_ShowWindow. When it does, the client shrinks so that
// the frame keeps the outer size and place the program asked for, and a
// device that has shown nothing yet takes the client's size for its back
// buffer; one that has keeps its size and scales, as for a user's resize.
void FitClientInsideFrame(SdlWindow& window)
{
    int iTop = 0, iLeft = 0, iBottom = 0, iRight = 0;
    if (SDL_GetWindowBordersSize(window.surface.pWindow, &iTop, &iLeft, &iBottom, &iRight) != 0 ||
        iTop + iLeft + iBottom + iRight == 0)
    {
        --window.iFramePumps;
        return;
    }
    window.iFramePumps = 0;
    window.bFramed = true;
    if (iLeft + iRight >= window.iOuterWidth || iTop + iBottom >= window.iOuterHeight)
        return;
    const int iWidth = window.iOuterWidth - iLeft - iRight;
    const int iHeight = window.iOuterHeight - iTop - iBottom;
    SDL_SetWindowSize(window.surface.pWindow, iWidth, iHeight);
    SDL_SetWindowPosition(window.surface.pWindow, window.iOuterX + iLeft, window.iOuterY + iTop);
    window::ClientAreaSettled(iWidth / window.iScale, iHeight / window.iScale);
}

// The window manager's icon for the window: the program's own picture.
void SetProgramIcon(SDL_Window* pWindow)
{
    SDL_Surface* pIcon = IMG_Load_RW(SDL_RWFromConstMem(kWindowIconPng, kWindowIconPngSize), 1);
    if (pIcon == nullptr)
    {
        std::fprintf(stderr, "CreateWindowExA: the window icon could not be decoded: %s\n",
                     IMG_GetError());
        return;
    }
    SDL_SetWindowIcon(pWindow, pIcon);
    SDL_FreeSurface(pIcon);
}

// The screen the window is on, as it is now. SDL keeps a display's bounds
// from when it last heard of them, and may never hear that a lone screen
// changed size (xrandr -s); that screen is the root window, which X answers for.
bool ScreenOf(SDL_Window* pWindow, SDL_Rect* pScreen)
{
    if (SDL_GetNumVideoDisplays() == 1 && XRootSize(pWindow, &pScreen->w, &pScreen->h))
    {
        pScreen->x = pScreen->y = 0;
        return true;
    }
    return SDL_GetDisplayBounds(std::max(SDL_GetWindowDisplayIndex(pWindow), 0), pScreen) == 0;
}

// Fullscreen is a request to the window manager. Without one nobody honours
// it: SDL would take the window for the screen's size while the server keeps
// it at its place and size, and the picture made for the screen would be cut
// to the window's part of it. There the window itself takes the screen's
// place and size (nobody draws a frame around it), again whenever the screen
// changes size, and gives them back when it leaves.
void CoverTheScreen(SdlWindow& window)
{
    SDL_Window* pWindow = window.surface.pWindow;
    SDL_Rect screen;
    if (!ScreenOf(pWindow, &screen))
        return;
    if (!window.bCovering)
    {
        SDL_GetWindowPosition(pWindow, &window.windowed.x, &window.windowed.y);
        SDL_GetWindowSize(pWindow, &window.windowed.w, &window.windowed.h);
        window.bCovering = true;
    }
    SDL_SetWindowPosition(pWindow, screen.x, screen.y);
    SDL_SetWindowSize(pWindow, screen.w, screen.h);
}

void UncoverTheScreen(SdlWindow& window)
{
    window.bCovering = false;
    SDL_SetWindowSize(window.surface.pWindow, window.windowed.w, window.windowed.h);
    SDL_SetWindowPosition(window.surface.pWindow, window.windowed.x, window.windowed.y);
}

bool IsFullscreen(const SdlWindow& window)
{
    return window.bCovering ||
           (SDL_GetWindowFlags(window.surface.pWindow) & SDL_WINDOW_FULLSCREEN) != 0;
}

// Into fullscreen or back, the way that works on this display now: a window
// manager may have started or ended since.
void SetFullscreen(SdlWindow& window, bool bOn)
{
    if (bOn == IsFullscreen(window))
        return;
    if (!bOn && window.bCovering)
        UncoverTheScreen(window);
    else if (bOn && XWithoutWindowManager())
        CoverTheScreen(window);
    else
    {
        SDL_SetWindowFullscreen(window.surface.pWindow, bOn ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
        // A window that started fullscreen has never had its frame: leaving,
        // it takes one as at a windowed start, the outer size and place the
        // program asked for.
        if (!bOn && !window.bFramed)
            window.iFramePumps = kFramePumps;
    }
}

// F11, and Alt+Enter (either Alt, the keypad's Enter too), by the symbol
// they type, as the program's own keys are read.
bool IsFullscreenKey(const SDL_Keysym& key)
{
    return key.sym == SDLK_F11 ||
           ((key.sym == SDLK_RETURN || key.sym == SDLK_KP_ENTER) && (key.mod & KMOD_ALT) != 0);
}

void HandleSdlEvent(const SDL_Event& event)
{
    pad::Handle(event);
    NoteXEvent(event);
    SDL_Window* pWindow = g_window.surface.pWindow;
    if (pWindow == nullptr)
        return;
    if (event.type == SDL_WINDOWEVENT && event.window.event == SDL_WINDOWEVENT_CLOSE &&
        SDL_GetWindowID(pWindow) == event.window.windowID)
        window::PostClose();
    // A key the window layer keeps for itself: one switch a press, however
    // long it is held.
    if (event.type == SDL_KEYDOWN && event.key.repeat == 0 && IsFullscreenKey(event.key.keysym) &&
        SDL_GetWindowID(pWindow) == event.key.windowID && window::IsWindowOpen())
        SetFullscreen(g_window, !IsFullscreen(g_window));
}

// The desktop's own scale, read as GTK reads it: GDK_SCALE where it is a
// whole number, else the X resources' Xft.dpi over 96, rounded; else 1. Only
// X11 leaves it to the program: a Wayland compositor scales a window itself.
int DesktopScale()
{
    if (!VideoDriverIs("x11"))
        return 1;
    unsigned long long iScale = 0;
    if (os::ParseWholeNumber(SDL_getenv("GDK_SCALE"), 1, os::kMaxScale, &iScale))
        return static_cast<int>(iScale);
    const double fDpi = XResourceDpi();
    return fDpi >= 96.0 ? static_cast<int>(std::lround(fDpi / 96.0)) : 1;
}

// The largest scale up to iWanted at which a window of the program's size
// fits a screen of iRoomWidth x iRoomHeight pixels, said on stderr when
// --scale (bAsked) wanted more.
int LargestScaleThatFits(int iWanted, bool bAsked, int nWidth, int nHeight, int iRoomWidth,
                         int iRoomHeight)
{
    int iScale = iWanted;
    while (iScale > 1 && (nWidth * iScale > iRoomWidth || nHeight * iScale > iRoomHeight))
        --iScale;
    if (bAsked && iScale != iWanted)
        std::fprintf(stderr,
                     "%s: --scale %d: a window of %d x %d does not fit the screen's %d x %d; "
                     "scale %d instead\n",
                     os::kProgramName, iWanted, nWidth * iWanted, nHeight * iWanted, iRoomWidth,
                     iRoomHeight, iScale);
    return iScale;
}

// The window's scale (--scale, else the desktop's), and its place, in the
// display's pixels. A window that many times the program's size must still
// fit its screen's usable area: the largest scale that fits is taken, said on
// stderr when --scale asked for more. A scaled window's place is scaled too,
// and pulled in as far as the window needs to lie on the screen.
int ScaleTheWindow(int iAsked, int* pX, int* pY, int nWidth, int nHeight)
{
    int iScale = iAsked != 0 ? iAsked : DesktopScale();
    if (iScale == 1)
        return 1;
    const SDL_Point place{*pX, *pY};
    SDL_Rect usable;
    if (SDL_GetDisplayUsableBounds(std::max(SDL_GetPointDisplayIndex(&place), 0), &usable) != 0)
    {
        *pX *= iScale;
        *pY *= iScale;
        return iScale;
    }
    iScale = LargestScaleThatFits(iScale, iAsked != 0, nWidth, nHeight, usable.w, usable.h);
    auto Place = [iScale](int iAt, int iSize, int iStart, int iLength) {
        return std::max(iStart, std::min(iAt * iScale, iStart + iLength - iSize * iScale));
    };
    *pX = Place(*pX, nWidth, usable.x, usable.w);
    *pY = Place(*pY, nHeight, usable.y, usable.h);
    return iScale;
}

// The video driver for the program's window: X11 wherever DISPLAY names a
// server (Xwayland on a Wayland desktop too), Wayland where only
// WAYLAND_DISPLAY names one. Left to its own order, SDL would try Wayland's
// default socket with no WAYLAND_DISPLAY set at all, and then its offscreen
// driver, where nobody sees the window.
const char* WindowDriver()
{
    const char* szX = SDL_getenv("DISPLAY");
    const char* szWayland = SDL_getenv("WAYLAND_DISPLAY");
    const bool bX = szX != nullptr && szX[0] != '\0';
    return !bX && szWayland != nullptr && szWayland[0] != '\0' ? "wayland" : "x11";
}

// Wayland sizes a window in the compositor's logical units and, made with
// SDL_WINDOW_ALLOW_HIGHDPI, gives it a buffer of its output's own pixels: at
// output scale 2 a window of 600 is 1200 pixels across, and the output's
// scale is the desktop's. The window, made at the program's size, then has
// that scale; --scale asks for another, in the output's pixels, as far as
// the output holds it (whose size SDL gives in units).
bool OnWayland()
{
    return VideoDriverIs("wayland");
}

int ScaleOnWayland(SDL_Window* pWindow, int iAsked, int nWidth, int nHeight)
{
    int iUnits = 0, iPixels = 0, iIgnored = 0;
    SDL_GetWindowSize(pWindow, &iUnits, &iIgnored);
    SDL_GetWindowSizeInPixels(pWindow, &iPixels, &iIgnored);
    const int iOutput = iUnits > 0 && iPixels > iUnits ? iPixels / iUnits : 1;
    if (iAsked == 0 || iAsked == iOutput)
        return iOutput;
    SDL_Rect output;
    int iScale = iAsked;
    if (SDL_GetDisplayBounds(std::max(SDL_GetWindowDisplayIndex(pWindow), 0), &output) == 0)
        iScale = LargestScaleThatFits(iAsked, true, nWidth, nHeight, output.w * iOutput,
                                      output.h * iOutput);
    SDL_SetWindowSize(pWindow, nWidth * iScale / iOutput, nHeight * iScale / iOutput);
    return iScale;
}

// Virtual keys name what a key types, not where it sits: they follow the
// keyboard's layout and any remapping, as SDL's key codes do.
SDL_Keycode KeycodeOf(int nVirtKey)
{
    switch (nVirtKey)
    {
    case VK_ESCAPE:
        return SDLK_ESCAPE;
    case VK_SPACE:
        return SDLK_SPACE;
    case VK_LEFT:
        return SDLK_LEFT;
    case VK_UP:
        return SDLK_UP;
    case VK_RIGHT:
        return SDLK_RIGHT;
    case VK_DOWN:
        return SDLK_DOWN;
    }
    return SDLK_UNKNOWN;
}

} // namespace

namespace platform::desktop
{

bool AcquireVideo(Backend eBackend, const char* szWho)
{
    if (g_iVideoUsers > 0)
    {
        if (eBackend != g_eVideoBackend)
        {
            std::fprintf(stderr, "%s: the video system is already in use by another backend\n",
                         szWho);
            return false;
        }
        ++g_iVideoUsers;
        return true;
    }
    // Only the tests ask for the offscreen driver. An explicit SDL_VIDEODRIVER
    // in the environment still wins over the hint.
    SDL_SetHint(SDL_HINT_VIDEODRIVER,
                eBackend == platform::Backend::Offscreen ? "offscreen" : WindowDriver());
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    SDL_SetHint(SDL_HINT_VIDEO_X11_NET_WM_BYPASS_COMPOSITOR, "0");
    // The window's X11 class is the one the desktop entry's StartupWMClass
    // names, whatever the executable is called; a class set in the
    // environment still wins.
    SDL_setenv("SDL_VIDEO_X11_WMCLASS", os::kProgramName, 0);
    // Before SDL opens the display, so that SDL's own handler passes X errors on.
    if (eBackend == platform::Backend::Window)
    {
        PrepareXThreads();
        InstallXErrorHandler();
        UseTheNamedXScreen();
    }
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0)
    {
        // The variable that names the display of the driver that was asked for.
        const char* szDriver = SDL_GetHint(SDL_HINT_VIDEODRIVER);
        const bool bWayland = szDriver != nullptr && std::strncmp(szDriver, "wayland", 7) == 0 &&
                              (szDriver[7] == '\0' || szDriver[7] == ',');
        const char* szVariable = bWayland ? "WAYLAND_DISPLAY" : "DISPLAY";
        const char* szDisplay = SDL_getenv(szVariable);
        std::fprintf(stderr, "%s: no display could be opened (%s=%s): %s\n", szWho, szVariable,
                     szDisplay != nullptr ? szDisplay : "unset", SDL_GetError());
        return false;
    }
    g_eVideoBackend = eBackend;
    g_iVideoUsers = 1;
    pad::Start();
    return true;
}

void ReleaseVideo()
{
    if (g_iVideoUsers > 0 && --g_iVideoUsers == 0)
    {
        pad::Stop();
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
    }
}

bool VideoDriverIs(const char* szName)
{
    const char* szDriver = SDL_GetCurrentVideoDriver();
    return szDriver != nullptr && std::strcmp(szDriver, szName) == 0;
}

void EndOverLostDisplay(const char* szLine, std::size_t n)
{
    static std::atomic<bool> s_bSaid{false};
    if (!s_bSaid.exchange(true))
    {
        [[maybe_unused]] const ssize_t nWritten = write(STDERR_FILENO, szLine, n);
    }
    _exit(1);
}

} // namespace platform::desktop

namespace platform::window::native
{

bool CreateWindow(LPCSTR szTitle, int x, int y, int nWidth, int nHeight,
                  const WindowOptions& options, int* pClientWidth, int* pClientHeight)
{
    g_window = SdlWindow{};
    const platform::Backend eBackend = CurrentBackend();
    if (!AcquireVideo(eBackend, "CreateWindowExA"))
        return false;
    // Nobody sees the offscreen driver's window: it is never scaled.
    const bool bWayland = eBackend == platform::Backend::Window && OnWayland();
    if (eBackend == platform::Backend::Window && !bWayland)
        g_window.iScale = ScaleTheWindow(options.iScale, &x, &y, nWidth, nHeight);
    nWidth *= g_window.iScale;
    nHeight *= g_window.iScale;
    g_window.iOuterX = x;
    g_window.iOuterY = y;
    g_window.iOuterWidth = nWidth;
    g_window.iOuterHeight = nHeight;
    // --fullscreen: the window is made as without it, so the back buffer is
    // the window's frame, and covers the screen once shown (Present shows
    // the frame inside it).
    g_window.bStartFullscreen = options.bFullscreen;
    Uint32 uFlags = SDL_WINDOW_HIDDEN | SDL_WINDOW_RESIZABLE;
    uFlags |= sdlgl::PrepareWindow(eBackend, x, y, nWidth, nHeight);
    if (bWayland)
        uFlags |= SDL_WINDOW_ALLOW_HIGHDPI;
    SDL_Window* pWindow = SDL_CreateWindow(szTitle, x, y, nWidth, nHeight, uFlags);
    sdlgl::WindowMade(pWindow);
    if (pWindow == nullptr)
    {
        std::fprintf(stderr, "CreateWindowExA: no window: %s\n", SDL_GetError());
        ReleaseVideo();
        return false;
    }
    SetProgramIcon(pWindow);
    if (bWayland)
        g_window.iScale = ScaleOnWayland(pWindow, options.iScale, nWidth, nHeight);
    // The size asked for is the outer frame; where the window manager
    // reports its frame, the client area is what is left inside it.
    int iTop = 0, iLeft = 0, iBottom = 0, iRight = 0;
    if (SDL_GetWindowBordersSize(pWindow, &iTop, &iLeft, &iBottom, &iRight) == 0 &&
        iLeft + iRight < nWidth && iTop + iBottom < nHeight)
    {
        SDL_SetWindowSize(pWindow, nWidth - iLeft - iRight, nHeight - iTop - iBottom);
        SDL_SetWindowPosition(pWindow, x + iLeft, y + iTop);
    }
    g_window.surface.pWindow = pWindow;
    WatchXWindow(pWindow);
    WatchXScreen(pWindow);
    ClientSize(pClientWidth, pClientHeight);
    return true;
}

void ShowWindow()
{
    g_window.bShown = true;
    SDL_ShowWindow(g_window.surface.pWindow);
    if (g_window.bStartFullscreen)
    {
        SetFullscreen(g_window, true);
        return;
    }
    // Without a window manager no frame ever comes: stop asking after a few
    // seconds' worth of frames.
    int iWidth = 0, iHeight = 0;
    DrawableSize(&iWidth, &iHeight);
    if (iWidth == g_window.iOuterWidth)
        g_window.iFramePumps = kFramePumps;
}

void HideWindow()
{
    g_window.iFramePumps = 0;
    // A window another client destroyed is gone already. SDL would ask the
    // server whether it is mapped, get an error, read its uninitialised answer
    // as "mapped" and wait for ever for an UnmapNotify that never comes.
    if (XWindowGone())
        return;
    SDL_HideWindow(g_window.surface.pWindow);
}

void DestroyWindow()
{
    if (g_window.surface.pWindow == nullptr)
        return;
    sdlgl::WindowGone(g_window.surface.pWindow);
    WatchXWindow(nullptr);
    WatchXScreen(nullptr);
    SDL_DestroyWindow(g_window.surface.pWindow);
    ReleaseVideo();
    g_window = SdlWindow{};
}

void ClientSize(int* pWidth, int* pHeight)
{
    DrawableSize(pWidth, pHeight);
    *pWidth /= g_window.iScale;
    *pHeight /= g_window.iScale;
}

void DrawableSize(int* pWidth, int* pHeight)
{
    SDL_GetWindowSizeInPixels(g_window.surface.pWindow, pWidth, pHeight);
}

NativeSurface* Surface()
{
    return g_window.surface.pWindow != nullptr ? &g_window.surface : nullptr;
}

void PumpEvents()
{
    if (g_iVideoUsers == 0)
        return;
    SDL_Event event;
    while (SDL_PollEvent(&event))
        HandleSdlEvent(event);
    pad::Advance();
    // Destroyed by another client: the same end as the close button.
    if (TakeXWindowLost())
        PostClose();
    if (TakeXScreenResized() && g_window.bCovering)
        CoverTheScreen(g_window);
    EndIfCompositorLost(g_window.surface.pWindow);
    // After the events: the frame's size usually comes with the first pump
    // after the window is shown, and the client then settles before the
    // first frame is drawn.
    if (g_window.iFramePumps > 0 && g_window.surface.pWindow != nullptr && IsWindowOpen())
        FitClientInsideFrame(g_window);
}

bool IsWindowUnseen()
{
    return CurrentBackend() == platform::Backend::Window && g_window.bShown &&
           g_window.surface.pWindow != nullptr && IsWindowOpen() &&
           (SDL_GetWindowFlags(g_window.surface.pWindow) &
            (SDL_WINDOW_MINIMIZED | SDL_WINDOW_HIDDEN)) != 0;
}

void WaitForEvent()
{
    // Set before the signal is looked at, and the signal is set before the
    // flag is looked at (WakeEventWait): one of the two sees the other.
    g_bWaiting.store(true);
    SDL_Event event;
    if (os::EndingSignal() == 0 && SDL_WaitEvent(&event))
        HandleSdlEvent(event);
    g_bWaiting.store(false);
}

void WakeEventWait()
{
    if (!g_bWaiting.load())
        return;
    SDL_Event event;
    SDL_zero(event);
    event.type = SDL_USEREVENT;
    SDL_PushEvent(&event);
}

bool IsKeyDown(int nVirtKey)
{
    const SDL_Keycode key = KeycodeOf(nVirtKey);
    if (g_iVideoUsers == 0 || key == SDLK_UNKNOWN)
        return false;
    if (pad::IsKeyDown(nVirtKey))
        return true;
    // Any key held that types the symbol: under caps:escape both Escape and
    // Caps Lock type Escape, so asking SDL for the one key of a symbol
    // (SDL_GetScancodeFromKey) would miss the second.
    int nKeys = 0;
    const Uint8* pDown = SDL_GetKeyboardState(&nKeys);
    for (int iScancode = 0; iScancode < nKeys; ++iScancode)
        if (pDown[iScancode] != 0 &&
            SDL_GetKeyFromScancode(static_cast<SDL_Scancode>(iScancode)) == key)
            return true;
    return false;
}

DWORD TickCount()
{
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    unsigned long long iMs = static_cast<unsigned long long>(now.tv_sec) * 1000u +
                             static_cast<unsigned long long>(now.tv_nsec) / 1000000u;
    return static_cast<DWORD>(iMs);
}

void ShowMessageBox(HWND hParent, const char* szCaption, const char* szText)
{
    const NativeSurface* pSurface = hParent != nullptr ? Surface() : nullptr;
    SDL_Window* pParent = pSurface != nullptr ? pSurface->pWindow : nullptr;
    SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, szCaption, szText, pParent);
}

// SDL shows a swapped frame by itself.
void FrameShown()
{
    pad::FrameShown();
}

} // namespace platform::window::native
