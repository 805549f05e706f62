// The window layer every backend shares: window classes, the one window, its
// message queue, the polled keyboard and clock, the message box, and the
// simulated keys and clock and captured message boxes the seams turn on. The
// window, the keys and the dialog are the native half's (WindowNative.h)
// except on the null backend, which has none; the clock is the native half's
// on every backend, unless the seams simulate it.

#include "platform/window/WindowNative.h"

#include <cstdio>
#include <cstring>

#include "platform/os/FrameStatistics.h"
#include "platform/os/Process.h"

// The window layer's shared half: its Win32 calls below use the layer's own
// names, and its native half's, as the rest of the layer does.
using namespace platform::window;

struct HWND__
{
    WNDPROC pfnWndProc = nullptr;
    int iClientWidth = 0;
    int iClientHeight = 0;
    bool bNative = false; // the native side made a window for it
    bool bLive = false;
    bool bDestroyed = false;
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
constexpr int kQueueSize = 64;

// Chosen before the window is made, and held for the whole process.
platform::Backend g_eBackend = platform::Backend::Window;
WindowOptions g_options;
ClientAreaListener g_pfnClientAreaListener = nullptr;

// What one run of the program's shell makes: its classes, its window and its
// message queue. ResetWindowing puts the whole of it back at once.
struct Run
{
    WindowClass aClasses[kMaxClasses];
    int iClasses = 0;
    HWND__ window;
    MSG aQueue[kQueueSize];
    int iQueueHead = 0;
    int iQueueCount = 0;
    bool bQuitPosted = false;
    int iQuitCode = 0;
    bool bEndingQuitPosted = false;
};
Run g_run;

// Handles that name nothing of the run.
HWND__ g_desktop;
HINSTANCE__ g_module;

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
    if (g_run.iQueueCount == kQueueSize)
        return;
    MSG& msg = g_run.aQueue[(g_run.iQueueHead + g_run.iQueueCount) % kQueueSize];
    msg = MSG{};
    msg.hwnd = hWnd;
    msg.message = uMessage;
    msg.time = GetTickCount();
    ++g_run.iQueueCount;
}

void DestroyWindow(HWND hWnd)
{
    if (hWnd->bDestroyed)
        return;
    hWnd->bDestroyed = true;
    // The native window stays until the process or ResetWindowing ends it:
    // the device may still hold a context on it, and no frame is shown on it
    // again.
    if (hWnd->bNative)
        native::HideWindow();
    hWnd->pfnWndProc(hWnd, WM_DESTROY, 0, 0);
}

void CopyText(char* szOut, std::size_t nSize, const char* szIn)
{
    std::snprintf(szOut, nSize, "%s", szIn != nullptr ? szIn : "");
}

} // namespace

namespace platform::window
{

void PostClose()
{
    if (IsWindowOpen())
        PostToQueue(&g_run.window, WM_CLOSE);
}

bool IsWindowOpen()
{
    return g_run.window.bLive && !g_run.window.bDestroyed;
}

bool IsProgramWindow(HWND hWnd)
{
    return hWnd == &g_run.window && g_run.window.bLive;
}

void ClientAreaSettled(int iWidth, int iHeight)
{
    if (g_pfnClientAreaListener != nullptr)
        g_pfnClientAreaListener(&g_run.window, iWidth, iHeight);
}

void UseWindowOptions(const WindowOptions& options)
{
    g_options = options;
}

const WindowOptions& CurrentWindowOptions()
{
    return g_options;
}

void ListenForClientArea(ClientAreaListener pfnListener)
{
    g_pfnClientAreaListener = pfnListener;
}

void UseBackend(Backend eBackend)
{
    g_eBackend = eBackend;
}

Backend CurrentBackend()
{
    return g_eBackend;
}

NativeSurface* SurfaceOf(HWND hWnd)
{
    return IsProgramWindow(hWnd) && g_run.window.bNative ? native::Surface() : nullptr;
}

bool ClientSizeOf(HWND hWnd, int* pWidth, int* pHeight)
{
    if (!IsProgramWindow(hWnd))
        return false;
    if (g_run.window.bNative)
        native::ClientSize(&g_run.window.iClientWidth, &g_run.window.iClientHeight);
    *pWidth = g_run.window.iClientWidth;
    *pHeight = g_run.window.iClientHeight;
    return true;
}

bool DrawableSizeOf(HWND hWnd, int* pWidth, int* pHeight)
{
    if (!IsProgramWindow(hWnd))
        return false;
    if (!g_run.window.bNative)
        return ClientSizeOf(hWnd, pWidth, pHeight);
    native::DrawableSize(pWidth, pHeight);
    return true;
}

bool IsWindowDestroyed(HWND hWnd)
{
    return !IsProgramWindow(hWnd) || g_run.window.bDestroyed;
}

void FramePresented(bool bShown)
{
    if (bShown)
        native::FrameShown();
    // --frames ends the run as closing the window would, so the program's own
    // orderly shut-down follows the last frame.
    if (os::CountPresentedFrame())
        PostClose();
}

} // namespace platform::window

HMODULE GetModuleHandleA(LPCSTR /*lpModuleName*/)
{
    return &g_module;
}

WORD RegisterClassExA(const WNDCLASSEXA* pWndClass)
{
    if (pWndClass == nullptr || pWndClass->lpszClassName == nullptr ||
        pWndClass->lpfnWndProc == nullptr || g_run.iClasses == kMaxClasses ||
        std::strlen(pWndClass->lpszClassName) >= sizeof g_run.aClasses[0].szName)
        return 0;
    WindowClass& windowClass = g_run.aClasses[g_run.iClasses++];
    CopyText(windowClass.szName, sizeof windowClass.szName, pWndClass->lpszClassName);
    windowClass.pfnWndProc = pWndClass->lpfnWndProc;
    return static_cast<WORD>(0xC000 + g_run.iClasses);
}

BOOL UnregisterClassA(LPCSTR lpClassName, HINSTANCE /*hInstance*/)
{
    for (int i = 0; i < g_run.iClasses; ++i)
    {
        if (lpClassName != nullptr && std::strcmp(g_run.aClasses[i].szName, lpClassName) == 0)
        {
            g_run.aClasses[i] = g_run.aClasses[--g_run.iClasses];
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
    for (int i = 0; i < g_run.iClasses; ++i)
        if (lpClassName != nullptr && std::strcmp(g_run.aClasses[i].szName, lpClassName) == 0)
            pClass = &g_run.aClasses[i];
    if (pClass == nullptr)
    {
        std::fprintf(stderr, "CreateWindowExA: the window class is not registered\n");
        return nullptr;
    }
    if (g_run.window.bLive)
    {
        std::fprintf(stderr, "CreateWindowExA: only one window is supported\n");
        return nullptr;
    }
    if (nWidth <= 0 || nHeight <= 0)
        return nullptr;

    g_run.window = HWND__{};
    g_run.window.pfnWndProc = pClass->pfnWndProc;
    g_run.window.iClientWidth = nWidth;
    g_run.window.iClientHeight = nHeight;
    if (g_eBackend != platform::Backend::Null)
    {
        // Before the loop can wait for the native window's events.
        platform::os::WakeOnEndingSignal(native::WakeEventWait);
        if (!native::CreateWindow(lpWindowName != nullptr ? lpWindowName : "", x, y, nWidth,
                                  nHeight, g_options, &g_run.window.iClientWidth,
                                  &g_run.window.iClientHeight))
            return nullptr;
        g_run.window.bNative = true;
    }
    g_run.window.bLive = true;
    return &g_run.window;
}

BOOL ShowWindow(HWND hWnd, int /*nCmdShow*/)
{
    if (hWnd != &g_run.window || !IsWindowOpen())
        return FALSE;
    // An ending program (a signal, or a quit already posted) shows nothing
    // more; its loop ends at the first message.
    if (platform::os::EndingSignal() != 0 || g_run.bQuitPosted)
        return FALSE;
    if (g_run.window.bNative)
        native::ShowWindow();
    // Whatever the backend, a --frames run's time starts here, not where the
    // command line armed it.
    platform::os::StartFrameClock();
    return FALSE; // the window was hidden before
}

BOOL UpdateWindow(HWND hWnd)
{
    return hWnd == &g_run.window && IsWindowOpen();
}

BOOL GetClientRect(HWND hWnd, RECT* pRect)
{
    int iWidth = 0, iHeight = 0;
    if (pRect == nullptr || !ClientSizeOf(hWnd, &iWidth, &iHeight))
        return FALSE;
    *pRect = RECT{0, 0, iWidth, iHeight};
    return TRUE;
}

BOOL PeekMessageA(MSG* pMsg, HWND /*hWnd*/, UINT /*wMsgFilterMin*/, UINT /*wMsgFilterMax*/,
                  UINT wRemoveMsg)
{
    if (pMsg == nullptr)
        return FALSE;
    const bool bNative = g_eBackend != platform::Backend::Null;
    bool bRemove = (wRemoveMsg & PM_REMOVE) != 0;
    for (;;)
    {
        if (bNative)
            native::PumpEvents();
        // A signal ends the program as the quit message does, once.
        if (platform::os::EndingSignal() != 0 && !g_run.bEndingQuitPosted)
        {
            g_run.bEndingQuitPosted = true;
            PostQuitMessage(0);
        }
        if (g_run.iQueueCount > 0)
        {
            *pMsg = g_run.aQueue[g_run.iQueueHead];
            if (bRemove)
            {
                g_run.iQueueHead = (g_run.iQueueHead + 1) % kQueueSize;
                --g_run.iQueueCount;
            }
            return TRUE;
        }
        // The quit message comes after every posted one, so a close already
        // queued is still dispatched and the window is destroyed before the
        // loop ends.
        if (g_run.bQuitPosted)
        {
            *pMsg = MSG{};
            pMsg->message = WM_QUIT;
            pMsg->wParam = static_cast<WPARAM>(g_run.iQuitCode);
            pMsg->time = GetTickCount();
            if (bRemove)
                g_run.bQuitPosted = false;
            return TRUE;
        }
        if (!bNative || !native::IsWindowUnseen())
            return FALSE;
        native::WaitForEvent();
    }
}

BOOL TranslateMessage(const MSG* /*pMsg*/)
{
    return FALSE; // no key messages are generated: the keyboard is polled
}

LRESULT DispatchMessageA(const MSG* pMsg)
{
    if (pMsg == nullptr || pMsg->hwnd != &g_run.window || !IsWindowOpen())
        return 0;
    return g_run.window.pfnWndProc(pMsg->hwnd, pMsg->message, pMsg->wParam, pMsg->lParam);
}

LRESULT DefWindowProcA(HWND hWnd, UINT uMsg, WPARAM /*wParam*/, LPARAM /*lParam*/)
{
    if (uMsg == WM_CLOSE && hWnd == &g_run.window && g_run.window.bLive)
        DestroyWindow(hWnd);
    return 0;
}

void PostQuitMessage(int nExitCode)
{
    g_run.bQuitPosted = true;
    g_run.iQuitCode = nExitCode;
}

SHORT GetKeyState(int nVirtKey)
{
    constexpr SHORT kDown = static_cast<SHORT>(0xFF80);
    if (g_bSimulatedKeys)
        return nVirtKey >= 0 && nVirtKey < 256 && g_abSimulatedDown[nVirtKey] ? kDown : 0;
    return g_eBackend != platform::Backend::Null && native::IsKeyDown(nVirtKey) ? kDown : 0;
}

DWORD GetTickCount()
{
    if (g_bSimulatedClock)
        return g_dwSimulatedTick;
    return native::TickCount();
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
    // A scripted run has nobody to press OK, and a script or a benchmark
    // must not hang on it: the text is on stderr, and the run ends with 1 at
    // its next message, showing no more, rather than wait or run on without
    // what the message was about.
    if (platform::os::RunsUnattended())
    {
        PostQuitMessage(1);
        return kIdOk;
    }
    // With no display there is nobody to answer a dialog; stderr has the text.
    if (g_eBackend != platform::Backend::Window)
        return kIdOk;
    // Up before the signal is looked at: a signal that comes later sees the
    // box and takes it down; one that came earlier keeps it from showing.
    platform::os::SetMessageBoxUp(true);
    if (platform::os::EndingSignal() == 0)
        native::ShowMessageBox(IsWindowDestroyed(hWnd) ? nullptr : hWnd, szCaption, szText);
    platform::os::SetMessageBoxUp(false);
    return kIdOk;
}

// What the seams set: tests and tools drive the keys, the clock and the
// message box through these, and start the window layer again.
namespace platform::window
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
    if (g_run.window.bNative)
        native::DestroyWindow();
    g_run = Run{};
}

} // namespace platform::window
