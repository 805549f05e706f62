// The window, its message queue, the keyboard, the clock and the message box
// over SDL2. The window backend insists on a real display; the offscreen
// backend uses SDL's offscreen driver; the null backend keeps a window record
// and a queue with no SDL at all.

#include <SDL.h>
#include <SDL_image.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "platform/CommandLine.h"
#include "platform/Gl.h"
#include "platform/Process.h"
#include "platform/TestSeams.h"
#include "platform/Window.h"
#include "platform/WindowIcon.h"
#include "platform/X11Window.h"

struct HWND__
{
    SDL_Window* pWindow = nullptr;
    WNDPROC pfnWndProc = nullptr;
    int iClientWidth = 0;
    int iClientHeight = 0;
    // The outer frame the program asked for, and how many more event pumps
    // may still bring the window manager's frame size (0: none awaited).
    int iOuterX = 0, iOuterY = 0, iOuterWidth = 0, iOuterHeight = 0;
    int iFramePumps = 0;
    bool bLive = false;
    bool bShown = false;
    bool bDestroyed = false;
    bool bFullscreen = false;
};

struct HINSTANCE__
{
    int iUnused;
};

namespace
{

struct WindowClass
{
    char szName[64];
    WNDPROC pfnWndProc;
};

constexpr int kMaxClasses = 4;
constexpr int kFramePumps = 2000;
constexpr int kQueueSize = 64;

platform::Backend g_eBackend = platform::Backend::Window;
int g_iVideoUsers = 0;
platform::Backend g_eVideoBackend = platform::Backend::Window;

WindowClass g_aClasses[kMaxClasses];
int g_iClasses = 0;
HWND__ g_window;
HWND__ g_desktop;
HINSTANCE__ g_module;

MSG g_aQueue[kQueueSize];
int g_iQueueHead = 0;
int g_iQueueCount = 0;
bool g_bQuitPosted = false;
int g_iQuitCode = 0;
bool g_bEndingQuitPosted = false;
// While set, PeekMessageA waits in SDL for the next event; an ending signal
// then pushes one so that the wait ends at once.
std::atomic<bool> g_bWaiting{false};

bool g_bSimulatedKeys = false;
bool g_abSimulatedDown[256];
bool g_bSimulatedClock = false;
DWORD g_dwSimulatedTick = 0;

bool g_bCaptureBoxes = false;
int g_iBoxCount = 0;
char g_szBoxText[512];
char g_szBoxCaption[128];

void PostToQueue(HWND hWnd, UINT uMessage)
{
    if (g_iQueueCount == kQueueSize)
        return;
    MSG& msg = g_aQueue[(g_iQueueHead + g_iQueueCount) % kQueueSize];
    msg = MSG{};
    msg.hwnd = hWnd;
    msg.message = uMessage;
    msg.time = GetTickCount();
    ++g_iQueueCount;
}

// On X11 the window manager tells its frame only once the window is mapped,
// some events after SDL_ShowWindow. When it does, the client shrinks so that
// the frame keeps the outer size and place the program asked for, and a
// device that has shown nothing yet takes the client's size for its back
// buffer; one that has keeps its size and scales, as for a user's resize.
void FitClientInsideFrame(HWND__& window)
{
    int iTop = 0, iLeft = 0, iBottom = 0, iRight = 0;
    if (SDL_GetWindowBordersSize(window.pWindow, &iTop, &iLeft, &iBottom, &iRight) != 0 ||
        iTop + iLeft + iBottom + iRight == 0)
    {
        --window.iFramePumps;
        return;
    }
    window.iFramePumps = 0;
    if (iLeft + iRight >= window.iOuterWidth || iTop + iBottom >= window.iOuterHeight)
        return;
    const int iWidth = window.iOuterWidth - iLeft - iRight;
    const int iHeight = window.iOuterHeight - iTop - iBottom;
    SDL_SetWindowSize(window.pWindow, iWidth, iHeight);
    SDL_SetWindowPosition(window.pWindow, window.iOuterX + iLeft, window.iOuterY + iTop);
    platform::ClientAreaSettled(&window, iWidth, iHeight);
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

bool WindowIsOpen()
{
    return g_window.bLive && !g_window.bDestroyed && g_window.pWindow != nullptr;
}

void HandleSdlEvent(const SDL_Event& event)
{
    platform::NoteXEvent(event);
    if (event.type == SDL_WINDOWEVENT && event.window.event == SDL_WINDOWEVENT_CLOSE &&
        WindowIsOpen() && SDL_GetWindowID(g_window.pWindow) == event.window.windowID)
        PostToQueue(&g_window, WM_CLOSE);
}

void PumpSdlEvents()
{
    if (g_iVideoUsers == 0)
        return;
    SDL_Event event;
    while (SDL_PollEvent(&event))
        HandleSdlEvent(event);
    // Destroyed by another client: the same end as the close button.
    if (platform::TakeXWindowLost() && WindowIsOpen())
        PostToQueue(&g_window, WM_CLOSE);
    // After the events: the frame's size usually comes with the first pump
    // after the window is shown, and the client then settles before the
    // first frame is drawn.
    if (g_window.iFramePumps > 0 && WindowIsOpen())
        FitClientInsideFrame(g_window);
}

// A shown window that is minimised or unmapped shows no frame: the loop then
// waits for the window's next event instead of drawing.
bool WindowIsUnseen()
{
    return g_eBackend == platform::Backend::Window && WindowIsOpen() && g_window.bShown &&
           (SDL_GetWindowFlags(g_window.pWindow) & (SDL_WINDOW_MINIMIZED | SDL_WINDOW_HIDDEN)) != 0;
}

void WaitForWindowEvent()
{
    // Set before the signal is looked at, and the signal is set before the
    // flag is looked at (platform::WakeEventWait): one of the two sees the other.
    g_bWaiting.store(true);
    SDL_Event event;
    if (platform::EndingSignal() == 0 && SDL_WaitEvent(&event))
        HandleSdlEvent(event);
    g_bWaiting.store(false);
}

void DestroyWindow(HWND hWnd)
{
    if (hWnd->bDestroyed)
        return;
    hWnd->bDestroyed = true;
    // The SDL window stays until the process or ResetWindowing ends it: the
    // device may still hold a context on it, and no frame is shown on it again.
    if (hWnd->pWindow != nullptr)
        SDL_HideWindow(hWnd->pWindow);
    hWnd->pfnWndProc(hWnd, WM_DESTROY, 0, 0);
}

int ScancodeOf(int nVirtKey)
{
    switch (nVirtKey)
    {
    case VK_ESCAPE:
        return SDL_SCANCODE_ESCAPE;
    case VK_SPACE:
        return SDL_SCANCODE_SPACE;
    case VK_LEFT:
        return SDL_SCANCODE_LEFT;
    case VK_UP:
        return SDL_SCANCODE_UP;
    case VK_RIGHT:
        return SDL_SCANCODE_RIGHT;
    case VK_DOWN:
        return SDL_SCANCODE_DOWN;
    }
    return SDL_SCANCODE_UNKNOWN;
}

void CopyText(char* szOut, std::size_t nSize, const char* szIn)
{
    std::snprintf(szOut, nSize, "%s", szIn != nullptr ? szIn : "");
}

} // namespace

namespace platform
{

void UseBackend(Backend eBackend)
{
    g_eBackend = eBackend;
}

Backend CurrentBackend()
{
    return g_eBackend;
}

bool AcquireVideo(platform::Backend eBackend, const char* szWho)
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
    // Without a display SDL would quietly fall back to its offscreen driver and
    // the program would run where nobody sees it. Only the tests ask for that.
    // An explicit SDL_VIDEODRIVER in the environment still wins over the hint.
    SDL_SetHint(SDL_HINT_VIDEODRIVER,
                eBackend == platform::Backend::Offscreen ? "offscreen" : "x11");
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    SDL_SetHint(SDL_HINT_VIDEO_X11_NET_WM_BYPASS_COMPOSITOR, "0");
    // The window's X11 class is the one the desktop entry's StartupWMClass
    // names, whatever the executable is called; a class set in the
    // environment still wins.
    SDL_setenv("SDL_VIDEO_X11_WMCLASS", kProgramName, 0);
    // Before SDL opens the display, so that SDL's own handler passes X errors on.
    if (eBackend == platform::Backend::Window)
        platform::InstallXErrorHandler();
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0)
    {
        const char* szDisplay = SDL_getenv("DISPLAY");
        std::fprintf(stderr, "%s: no display could be opened (DISPLAY=%s): %s\n", szWho,
                     szDisplay != nullptr ? szDisplay : "unset", SDL_GetError());
        return false;
    }
    g_eVideoBackend = eBackend;
    g_iVideoUsers = 1;
    return true;
}

void ReleaseVideo()
{
    if (g_iVideoUsers > 0 && --g_iVideoUsers == 0)
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

SDL_Window* SdlWindowOf(HWND hWnd)
{
    return hWnd == &g_window && g_window.bLive ? g_window.pWindow : nullptr;
}

bool ClientSizeOf(HWND hWnd, int* pWidth, int* pHeight)
{
    if (hWnd != &g_window || !g_window.bLive)
        return false;
    if (g_window.pWindow != nullptr)
        SDL_GetWindowSize(g_window.pWindow, &g_window.iClientWidth, &g_window.iClientHeight);
    *pWidth = g_window.iClientWidth;
    *pHeight = g_window.iClientHeight;
    return true;
}

bool IsWindowDestroyed(HWND hWnd)
{
    return hWnd != &g_window || !g_window.bLive || g_window.bDestroyed;
}

void FramePresented()
{
    // --frames ends the run as closing the window would, so the program's own
    // orderly shut-down follows the last frame.
    if (CountPresentedFrame())
        PostToQueue(&g_window, WM_CLOSE);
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

} // namespace platform

HMODULE GetModuleHandleA(LPCSTR /*lpModuleName*/)
{
    return &g_module;
}

WORD RegisterClassExA(const WNDCLASSEXA* pWndClass)
{
    if (pWndClass == nullptr || pWndClass->lpszClassName == nullptr ||
        pWndClass->lpfnWndProc == nullptr || g_iClasses == kMaxClasses ||
        std::strlen(pWndClass->lpszClassName) >= sizeof g_aClasses[0].szName)
        return 0;
    WindowClass& windowClass = g_aClasses[g_iClasses++];
    CopyText(windowClass.szName, sizeof windowClass.szName, pWndClass->lpszClassName);
    windowClass.pfnWndProc = pWndClass->lpfnWndProc;
    return static_cast<WORD>(0xC000 + g_iClasses);
}

BOOL UnregisterClassA(LPCSTR lpClassName, HINSTANCE /*hInstance*/)
{
    for (int i = 0; i < g_iClasses; ++i)
    {
        if (lpClassName != nullptr && std::strcmp(g_aClasses[i].szName, lpClassName) == 0)
        {
            g_aClasses[i] = g_aClasses[--g_iClasses];
            return TRUE;
        }
    }
    return FALSE;
}

HWND GetDesktopWindow()
{
    return &g_desktop;
}

HWND CreateWindowExA(DWORD /*dwExStyle*/, LPCSTR lpClassName, LPCSTR lpWindowName,
                     DWORD /*dwStyle*/, int x, int y, int nWidth, int nHeight, HWND /*hWndParent*/,
                     HMENU /*hMenu*/, HINSTANCE /*hInstance*/, void* /*lpParam*/)
{
    const WindowClass* pClass = nullptr;
    for (int i = 0; i < g_iClasses; ++i)
        if (lpClassName != nullptr && std::strcmp(g_aClasses[i].szName, lpClassName) == 0)
            pClass = &g_aClasses[i];
    if (pClass == nullptr)
    {
        std::fprintf(stderr, "CreateWindowExA: the window class is not registered\n");
        return nullptr;
    }
    if (g_window.bLive)
    {
        std::fprintf(stderr, "CreateWindowExA: only one window is supported\n");
        return nullptr;
    }
    if (nWidth <= 0 || nHeight <= 0)
        return nullptr;

    g_window = HWND__{};
    g_window.pfnWndProc = pClass->pfnWndProc;
    g_window.iClientWidth = nWidth;
    g_window.iClientHeight = nHeight;
    g_window.iOuterX = x;
    g_window.iOuterY = y;
    g_window.iOuterWidth = nWidth;
    g_window.iOuterHeight = nHeight;
    if (g_eBackend != platform::Backend::Null)
    {
        if (!platform::AcquireVideo(g_eBackend, "CreateWindowExA"))
            return nullptr;
        const unsigned uGlFlags = gl::PrepareWindow(g_eBackend);
        // --fullscreen: the desktop's size, no frame to fit inside; Present
        // scales the back buffer into it as into a resized window.
        g_window.bFullscreen = platform::WantsFullscreen();
        Uint32 uFlags = uGlFlags | SDL_WINDOW_HIDDEN | SDL_WINDOW_RESIZABLE;
        if (g_window.bFullscreen)
            uFlags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
        SDL_Window* pWindow = SDL_CreateWindow(lpWindowName != nullptr ? lpWindowName : "", x, y,
                                               nWidth, nHeight, uFlags);
        gl::WindowMade(pWindow);
        if (pWindow == nullptr)
        {
            std::fprintf(stderr, "CreateWindowExA: no window: %s\n", SDL_GetError());
            platform::ReleaseVideo();
            return nullptr;
        }
        SetProgramIcon(pWindow);
        // The size asked for is the outer frame; where the window manager
        // reports its frame, the client area is what is left inside it.
        int iTop = 0, iLeft = 0, iBottom = 0, iRight = 0;
        if (!g_window.bFullscreen &&
            SDL_GetWindowBordersSize(pWindow, &iTop, &iLeft, &iBottom, &iRight) == 0 &&
            iLeft + iRight < nWidth && iTop + iBottom < nHeight)
        {
            SDL_SetWindowSize(pWindow, nWidth - iLeft - iRight, nHeight - iTop - iBottom);
            SDL_SetWindowPosition(pWindow, x + iLeft, y + iTop);
        }
        g_window.pWindow = pWindow;
        platform::WatchXWindow(pWindow);
    }
    g_window.bLive = true;
    return &g_window;
}

BOOL ShowWindow(HWND hWnd, int /*nCmdShow*/)
{
    if (hWnd != &g_window || !g_window.bLive || g_window.bDestroyed)
        return FALSE;
    // An ending program shows nothing more; its loop ends at the first message.
    if (platform::EndingSignal() != 0)
        return FALSE;
    g_window.bShown = true;
    if (g_window.pWindow != nullptr)
    {
        SDL_ShowWindow(g_window.pWindow);
        platform::StartFrameClock();
        // Without a window manager no frame ever comes: stop asking after a
        // few seconds' worth of frames.
        if (g_window.iClientWidth == g_window.iOuterWidth && !g_window.bFullscreen)
            g_window.iFramePumps = kFramePumps;
    }
    return FALSE; // the window was hidden before
}

BOOL UpdateWindow(HWND hWnd)
{
    return hWnd == &g_window && g_window.bLive && !g_window.bDestroyed;
}

BOOL GetClientRect(HWND hWnd, RECT* pRect)
{
    int iWidth = 0, iHeight = 0;
    if (pRect == nullptr || !platform::ClientSizeOf(hWnd, &iWidth, &iHeight))
        return FALSE;
    *pRect = RECT{0, 0, iWidth, iHeight};
    return TRUE;
}

BOOL PeekMessageA(MSG* pMsg, HWND /*hWnd*/, UINT /*wMsgFilterMin*/, UINT /*wMsgFilterMax*/,
                  UINT wRemoveMsg)
{
    if (pMsg == nullptr)
        return FALSE;
    bool bRemove = (wRemoveMsg & PM_REMOVE) != 0;
    for (;;)
    {
        PumpSdlEvents();
        // A signal ends the program as the quit message does, once.
        if (platform::EndingSignal() != 0 && !g_bEndingQuitPosted)
        {
            g_bEndingQuitPosted = true;
            PostQuitMessage(0);
        }
        if (g_iQueueCount > 0)
        {
            *pMsg = g_aQueue[g_iQueueHead];
            if (bRemove)
            {
                g_iQueueHead = (g_iQueueHead + 1) % kQueueSize;
                --g_iQueueCount;
            }
            return TRUE;
        }
        // The quit message comes after every posted one, so a close already queued
        // is still dispatched and the window is destroyed before the loop ends.
        if (g_bQuitPosted)
        {
            *pMsg = MSG{};
            pMsg->message = WM_QUIT;
            pMsg->wParam = static_cast<WPARAM>(g_iQuitCode);
            pMsg->time = GetTickCount();
            if (bRemove)
                g_bQuitPosted = false;
            return TRUE;
        }
        if (!WindowIsUnseen())
            return FALSE;
        WaitForWindowEvent();
    }
}

BOOL TranslateMessage(const MSG* /*pMsg*/)
{
    return FALSE; // no key messages are generated: the keyboard is polled
}

LRESULT DispatchMessageA(const MSG* pMsg)
{
    if (pMsg == nullptr || pMsg->hwnd != &g_window || !g_window.bLive || g_window.bDestroyed)
        return 0;
    return g_window.pfnWndProc(pMsg->hwnd, pMsg->message, pMsg->wParam, pMsg->lParam);
}

LRESULT DefWindowProcA(HWND hWnd, UINT uMsg, WPARAM /*wParam*/, LPARAM /*lParam*/)
{
    if (uMsg == WM_CLOSE && hWnd == &g_window && g_window.bLive)
        DestroyWindow(hWnd);
    return 0;
}

void PostQuitMessage(int nExitCode)
{
    g_bQuitPosted = true;
    g_iQuitCode = nExitCode;
}

SHORT GetKeyState(int nVirtKey)
{
    constexpr SHORT kDown = static_cast<SHORT>(0xFF80);
    if (g_bSimulatedKeys)
        return nVirtKey >= 0 && nVirtKey < 256 && g_abSimulatedDown[nVirtKey] ? kDown : 0;
    int iScancode = ScancodeOf(nVirtKey);
    if (g_iVideoUsers == 0 || iScancode == SDL_SCANCODE_UNKNOWN)
        return 0;
    return SDL_GetKeyboardState(nullptr)[iScancode] ? kDown : 0;
}

DWORD GetTickCount()
{
    if (g_bSimulatedClock)
        return g_dwSimulatedTick;
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    unsigned long long iMs = static_cast<unsigned long long>(now.tv_sec) * 1000u +
                             static_cast<unsigned long long>(now.tv_nsec) / 1000000u;
    return static_cast<DWORD>(iMs);
}

int MessageBoxA(HWND hWnd, LPCSTR lpText, LPCSTR lpCaption, UINT /*uType*/)
{
    constexpr int kIdOk = 1;
    const char* szText = lpText != nullptr ? lpText : "";
    const char* szCaption = lpCaption != nullptr ? lpCaption : "Error";
    std::fprintf(stderr, "%s: %s\n", szCaption, szText);
    if (g_bCaptureBoxes)
    {
        ++g_iBoxCount;
        CopyText(g_szBoxText, sizeof g_szBoxText, szText);
        CopyText(g_szBoxCaption, sizeof g_szBoxCaption, szCaption);
        return kIdOk;
    }
    // With no display there is nobody to answer a dialog; stderr has the text.
    if (g_eBackend != platform::Backend::Window)
        return kIdOk;
    SDL_Window* pParent = platform::SdlWindowOf(hWnd);
    if (platform::IsWindowDestroyed(hWnd))
        pParent = nullptr;
    // Up before the signal is looked at: a signal that comes later sees the
    // box and takes it down; one that came earlier keeps it from showing.
    platform::SetMessageBoxUp(true);
    if (platform::EndingSignal() == 0)
        SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, szCaption, szText, pParent);
    platform::SetMessageBoxUp(false);
    return kIdOk;
}

namespace seams
{

void UseSimulatedKeys(bool bOn)
{
    g_bSimulatedKeys = bOn;
}

void SetKeyDown(int nVirtKey, bool bDown)
{
    if (nVirtKey >= 0 && nVirtKey < 256)
        g_abSimulatedDown[nVirtKey] = bDown;
}

void ReleaseAllKeys()
{
    std::memset(g_abSimulatedDown, 0, sizeof g_abSimulatedDown);
}

void UseSimulatedClock(bool bOn)
{
    g_bSimulatedClock = bOn;
}

void SetTickCount(DWORD dwTick)
{
    g_dwSimulatedTick = dwTick;
}

void CaptureMessageBoxes(bool bOn)
{
    g_bCaptureBoxes = bOn;
}

int MessageBoxCount()
{
    return g_iBoxCount;
}

const char* LastMessageBoxText()
{
    return g_szBoxText;
}

const char* LastMessageBoxCaption()
{
    return g_szBoxCaption;
}

void ClearMessageBoxes()
{
    g_iBoxCount = 0;
    g_szBoxText[0] = '\0';
    g_szBoxCaption[0] = '\0';
}

void ResetWindowing()
{
    if (g_window.pWindow != nullptr)
    {
        gl::WindowGone(g_window.pWindow);
        platform::WatchXWindow(nullptr);
        SDL_DestroyWindow(g_window.pWindow);
        platform::ReleaseVideo();
    }
    g_window = HWND__{};
    g_iClasses = 0;
    g_iQueueHead = 0;
    g_iQueueCount = 0;
    g_bQuitPosted = false;
    g_iQuitCode = 0;
    g_bEndingQuitPosted = false;
}

} // namespace seams
