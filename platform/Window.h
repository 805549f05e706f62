#pragma once
// What the rest of the platform needs of the window layer (Win32Sdl.cpp): the
// shared SDL video system and the program's one window.

#include "platform/Backend.h"
#include "platform/Win32.h"

struct SDL_Window;

namespace platform
{

// SDL video, shared by the program's window and any window a device makes for
// itself. The driver is fixed by the backend of the first user.
bool AcquireVideo(Backend eBackend, const char* szWho);
void ReleaseVideo();

// The program's window, as far as the device needs it.
SDL_Window* SdlWindowOf(HWND hWnd);
bool ClientSizeOf(HWND hWnd, int* pWidth, int* pHeight);
bool IsWindowDestroyed(HWND hWnd);

// On the thread whose GL context presents, once it is current: the loop renders
// as fast as it can, unless --vsync asks to wait for the display.
void ApplySwapInterval();

// Every Present ends with this: --frames closes the window after its last frame.
void FramePresented();

} // namespace platform
