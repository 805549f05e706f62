#pragma once
// What the rest of the platform needs of the window layer: the backend, the
// program's one window, the options it is made with; the news of its client
// area, which the device listens for; and what seams/ switches. Windowing.cpp
// and its native half (desktop/Win32Sdl.cpp, web/Win32Web.cpp) implement it.

#include "platform/api/Backend.h"
#include "platform/api/Win32.h"

// The native surface the GL context draws on (gl/Gl.h's contract): the
// window layer hands it on unopened.
struct NativeSurface;

namespace platform::window
{

// The backend the window and every device are made on, chosen (by tests and
// tools; the program takes the window backend) before either is made.
void UseBackend(Backend eBackend);
Backend CurrentBackend();

// How the program's window is made and presented, as its command line
// asked: the process's main hands them to the window layer before WinMain
// runs; all off until then.
struct WindowOptions
{
    bool bVsync = false;      // each present waits for the display
    bool bFullscreen = false; // the window starts covering the screen, the frame shown inside it
    int iScale = 0;           // display pixels per pixel of the program's; 0: the desktop's
};
void UseWindowOptions(const WindowOptions& options);
const WindowOptions& CurrentWindowOptions();

// The program's window, as far as the device needs it. SurfaceOf is null for
// any other window, and in the browser, whose GL context finds the page's
// canvas itself. ClientSizeOf is in the program's pixels, which the window
// shows as scale × scale of the display's each; DrawableSizeOf is the same
// client area in the display's pixels, what a frame is presented into.
NativeSurface* SurfaceOf(HWND hWnd);
bool ClientSizeOf(HWND hWnd, int* pWidth, int* pHeight);
bool DrawableSizeOf(HWND hWnd, int* pWidth, int* pHeight);
bool IsWindowDestroyed(HWND hWnd);

// The window manager tells its frame only once the window is shown; the
// window layer then passes on the client area the frame left, iWidth ×
// iHeight, to the one listener set here (the device's, which sizes a back
// buffer from it until the first frame). Null: nobody listens.
using ClientAreaListener = void (*)(HWND hWnd, int iWidth, int iHeight);
void ListenForClientArea(ClientAreaListener pfnListener);

// Every Present ends with this, bShown when the frame went to a window:
// --frames closes the window after its last frame.
void FramePresented(bool bShown);

// What seams/ turns on for tests and tools (TestSeams.h says what each does):
// keys and a clock the caller sets, message boxes recorded instead of shown,
// and the window layer back at its start.
void UseSimulatedKeys(bool bOn);
void SetKeyDown(int nVirtKey, bool bDown);
void ReleaseAllKeys();
void UseSimulatedClock(bool bOn);
void SetTickCount(DWORD dwTick);
void CaptureMessageBoxes(bool bOn);
int MessageBoxCount();
const char* LastMessageBoxText();
const char* LastMessageBoxCaption();
void ClearMessageBoxes();
void ResetWindowing();

} // namespace platform::window
