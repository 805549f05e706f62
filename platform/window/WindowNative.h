#pragma once
// The window layer's native contract: everything a port implements to put the
// program's one window on its screen, read its keys and clock and show its
// message box. Windowing.cpp, the shared half every backend keeps (window
// classes, the window's record, the message queue, the polled keys and
// clock, the message box's capture, the seams' switches), is the one caller:
// no other layer reaches platform::window::native. desktop/Win32Sdl.cpp
// implements it over SDL2, web/Win32Web.cpp on a browser page's canvas. The
// null backend makes no window and reads no keys, but its clock is the
// native half's too. At the end: what the window layer offers a native half
// in return. No SDL or browser header comes in through here.

#include "platform/window/Window.h"

namespace platform::window::native
{

// ---- The window

// Makes the window the program sees; the place and size are the outer frame
// in the program's pixels, and the client area the native side settled on
// comes back in them. Where the options ask (bFullscreen), the window covers
// the screen once it is shown; the client area it has as a window is what
// comes back. False when no window could be made (the cause is on stderr).
bool CreateWindow(LPCSTR szTitle, int x, int y, int nWidth, int nHeight,
                  const WindowOptions& options, int* pClientWidth, int* pClientHeight);
void ShowWindow();
// The window is gone for the program; the native one may linger, unseen.
void HideWindow();
// Frees the native window for good (tests that run the shell again).
void DestroyWindow();
// The client area now, which a user's resize may have changed: in the
// program's pixels (the display's divided by the window's scale, rounded
// down), and in the display's.
void ClientSize(int* pWidth, int* pHeight);
void DrawableSize(int* pWidth, int* pHeight);
// What a GL context draws on to show its frames in the window (gl/Gl.h's
// NativeSurface), handed on unopened; null where the context finds its
// surface itself (the page's canvas).
NativeSurface* Surface();
// A frame went to the window (the page paints it once the program gives the
// browser its turn).
void FrameShown();

// ---- Events

// Gathers what the user did since the last call; a click on the window's
// close posts WM_CLOSE through PostClose.
void PumpEvents();
// The shown window is minimised or unmapped, so a frame would show nothing;
// WaitForEvent then returns after the window's next event (or an ending
// signal) instead of at once.
bool IsWindowUnseen();
void WaitForEvent();
// Ends a WaitForEvent under way, if one is; any thread may call it (the
// ending signal's does, so that the loop sees the signal at once).
void WakeEventWait();

// ---- Keys, clock, message box

// Whether the virtual key is held: a key that types it, or what the native
// half reads as it (a controller's button or stick).
bool IsKeyDown(int nVirtKey);
// Milliseconds from a fixed start, wrapping at 2^32 as GetTickCount does.
DWORD TickCount();
// Waits for the user's OK; the text is already on stderr.
void ShowMessageBox(HWND hParent, const char* szCaption, const char* szText);

} // namespace platform::window::native

// ---- What the window layer offers its native half

namespace platform::window
{

// Puts WM_CLOSE for the program's window in the queue, if it still lives.
void PostClose();
// The window the program made is live and not yet destroyed.
bool IsWindowOpen();
// hWnd is the program's window, live, destroyed or not.
bool IsProgramWindow(HWND hWnd);
// The window manager's frame has left the window a client area of this size
// (passed on to the listener, Window.h).
void ClientAreaSettled(int iWidth, int iHeight);

} // namespace platform::window
