#pragma once
// The windowing, input, timing and text calls the program is written against,
// with the names, record layouts and constant values it uses, and nothing more.
// The window layer implements them (window/Windowing.cpp, with its native
// half over SDL2 in desktop/Win32Sdl.cpp or in a browser page in
// web/Win32Web.cpp), the files os/Files.cpp; no SDL or browser header
// reaches the program.

#include <cstddef>
#include <cstdint>
#include <cstdio>

using BYTE = std::uint8_t;
using WORD = std::uint16_t;
using DWORD = std::uint32_t;
using UINT = unsigned int;
using INT = int;
using LONG = std::int32_t;
using SHORT = std::int16_t;
using BOOL = int;
using CHAR = char;
using HRESULT = std::int32_t;
using LRESULT = std::intptr_t;
using WPARAM = std::uintptr_t;
using LPARAM = std::intptr_t;
using LPCSTR = const char*;
using LPSTR = char*;

inline constexpr BOOL TRUE = 1;
inline constexpr BOOL FALSE = 0;

struct HWND__;
using HWND = HWND__*;
struct HINSTANCE__;
using HINSTANCE = HINSTANCE__*;
using HMODULE = HINSTANCE;
struct HICON__;
using HICON = HICON__*;
using HCURSOR = HICON;
struct HBRUSH__;
using HBRUSH = HBRUSH__*;
struct HMENU__;
using HMENU = HMENU__*;

using WNDPROC = LRESULT (*)(HWND, UINT, WPARAM, LPARAM);

struct WNDCLASSEXA
{
    UINT cbSize;
    UINT style;
    WNDPROC lpfnWndProc;
    int cbClsExtra;
    int cbWndExtra;
    HINSTANCE hInstance;
    HICON hIcon;
    HCURSOR hCursor;
    HBRUSH hbrBackground;
    LPCSTR lpszMenuName;
    LPCSTR lpszClassName;
    HICON hIconSm;
};

struct POINT
{
    LONG x;
    LONG y;
};

struct MSG
{
    HWND hwnd;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
    DWORD time;
    POINT pt;
};

struct RECT
{
    LONG left;
    LONG top;
    LONG right;
    LONG bottom;
};

// Window class and window.
inline constexpr UINT CS_CLASSDC = 0x0040;
inline constexpr DWORD WS_EX_LEFT = 0x00000000;
inline constexpr DWORD WS_OVERLAPPEDWINDOW = 0x00CF0000;
inline constexpr int SW_SHOWDEFAULT = 10;

// Messages.
inline constexpr UINT WM_DESTROY = 0x0002;
inline constexpr UINT WM_CLOSE = 0x0010;
inline constexpr UINT WM_QUIT = 0x0012;
inline constexpr UINT PM_REMOVE = 0x0001;

// Virtual keys the program polls.
inline constexpr int VK_ESCAPE = 0x1B;
inline constexpr int VK_SPACE = 0x20;
inline constexpr int VK_LEFT = 0x25;
inline constexpr int VK_UP = 0x26;
inline constexpr int VK_RIGHT = 0x27;
inline constexpr int VK_DOWN = 0x28;

inline constexpr UINT MB_OK = 0x00000000;

HMODULE GetModuleHandleA(LPCSTR lpModuleName);
WORD RegisterClassExA(const WNDCLASSEXA* pWndClass);
BOOL UnregisterClassA(LPCSTR lpClassName, HINSTANCE hInstance);
HWND GetDesktopWindow();
// x, y, nWidth and nHeight are the outer frame; the client area is what the
// window manager leaves inside it.
HWND CreateWindowExA(DWORD dwExStyle, LPCSTR lpClassName, LPCSTR lpWindowName, DWORD dwStyle, int x,
                     int y, int nWidth, int nHeight, HWND hWndParent, HMENU hMenu,
                     HINSTANCE hInstance, void* lpParam);
BOOL ShowWindow(HWND hWnd, int nCmdShow);
BOOL UpdateWindow(HWND hWnd);
BOOL GetClientRect(HWND hWnd, RECT* pRect);

// False when no message is waiting. Waits only while the shown window is
// minimised or unmapped (no frame would be seen): then it returns with the
// first message after the window's next event.
BOOL PeekMessageA(MSG* pMsg, HWND hWnd, UINT wMsgFilterMin, UINT wMsgFilterMax, UINT wRemoveMsg);
BOOL TranslateMessage(const MSG* pMsg);
LRESULT DispatchMessageA(const MSG* pMsg);
// WM_CLOSE (the close button) destroys the window, which sends WM_DESTROY.
LRESULT DefWindowProcA(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam);
void PostQuitMessage(int nExitCode);

// Bit 0x80 is set while the key is down.
SHORT GetKeyState(int nVirtKey);
// Milliseconds, unsigned 32-bit, wrapping after about 49.7 days.
DWORD GetTickCount();

// A real dialog that waits for the user; the text also goes to stderr. A
// --frames run, which nobody attends, gets no dialog: it posts the quit
// message with code 1 instead, and the run ends at its next message.
int MessageBoxA(HWND hWnd, LPCSTR lpText, LPCSTR lpCaption, UINT uType);

// The platform's form takes no buffer size and writes past the end of a short
// buffer. Here the buffer must be an array, its size comes with it, and the
// text is cut to fit. Returns the characters written.
int FormatBounded(char* szBuffer, std::size_t nSize, LPCSTR szFormat, ...);
template <std::size_t N, class... Args>
int wsprintfA(char (&szBuffer)[N], LPCSTR szFormat, Args... args)
{
    return FormatBounded(szBuffer, N, szFormat, args...);
}

// Opens a file by one of the program's backslash paths. The separator becomes
// the native one, and a path under "media\" is looked up in the media folder
// (see MediaFolder()). Same result and mode strings as fopen, but only a
// regular file is opened, and never by waiting (a FIFO is refused); a file that
// cannot be opened is named on stderr, full path and cause.
std::FILE* PlatformFopen(LPCSTR szPath, LPCSTR szMode);
// The native form of a program path, as PlatformFopen would open it. Writes at
// most nSize bytes, NUL included; false when it does not fit.
bool PlatformNativePath(LPCSTR szPath, char* szOut, std::size_t nSize);
// The media folder in use, a full path: the first of the working directory's
// media/, media/ next to the executable, <exe>/../share/skerry/media and the
// configured install folder that holds every file the program loads (the
// table in platform/Files.h). Settled on first use; that folder serves every
// file.
LPCSTR MediaFolder();

// The program's entry point, called by the platform's main.
int WinMain(HINSTANCE hInstance, HINSTANCE hPrevInstance, LPSTR lpCmdLine, int nCmdShow);
