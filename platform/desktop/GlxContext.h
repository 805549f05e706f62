#pragma once
// The program's window and its GL context on X11, made through GLX from a
// framebuffer configuration whose depth buffer has exactly 16 bits, so the
// scene can draw straight into the window with the precision the device
// promises. SDL's own chooser takes the deepest depth buffer on offer. SDL
// still makes the window (with that configuration's visual) and keeps its
// events. Desktop only: no other GL backend shares this file. No X or GL
// header comes in through here.

#include <cstddef>

struct SDL_Window;

namespace platform::desktop::glx
{

struct GlxContext;

// Before SDL_CreateWindow of a window of this place and size: picks the
// configuration on the screen SDL will make it on and has SDL make it with its
// visual. False where GLX cannot serve (another video driver, no such
// configuration); the window is then made for SDL's own GL.
bool PrepareWindow(int x, int y, int nWidth, int nHeight);
// After SDL_CreateWindow, with its result: null when creation failed.
void WindowMade(SDL_Window* pWindow);
// Before SDL_DestroyWindow.
void WindowGone(SDL_Window* pWindow);
// Whether pWindow was made with the configuration's visual.
bool MadeFor(SDL_Window* pWindow);

// An OpenGL 3.3 core context on pWindow, current on the calling thread, or
// null with the reason in szWhy. pShareWith, where set, is a context on the
// same window whose objects the new one shares.
GlxContext* CreateContext(SDL_Window* pWindow, GlxContext* pShareWith, char* szWhy,
                          std::size_t nWhy);
void DestroyContext(GlxContext* pGlx);
void MakeCurrent(GlxContext* pGlx);
void ReleaseCurrent(GlxContext* pGlx);
void SwapBuffers(GlxContext* pGlx);
// Frames between swaps the driver waits for (0: none), where it can be told.
bool SetSwapInterval(GlxContext* pGlx, int iInterval); // false: no swap control

} // namespace platform::desktop::glx
