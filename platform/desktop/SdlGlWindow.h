#pragma once
// How the desktop's window half makes an SDL window the GL context half can
// draw on: both halves are SDL's, and this is all they tell each other
// (GlContextSdl.cpp implements it, Win32Sdl.cpp calls it). No SDL header
// comes in through here.

#include "platform/api/Backend.h"

struct SDL_Window;

namespace sdlgl
{

// Sets up how the next SDL window (of this place and size) is made for GL,
// and returns the SDL window flags that go with it. The program's window on X11 gets the visual of
// a GLX configuration with exactly 16 depth bits, so the scene can draw straight into it; any other
// window is SDL's own GL window (OpenGL 3.3 core, no depth buffer: the scene's depth is then in our
// own target). WindowMade follows SDL_CreateWindow with its result (null when it failed);
// WindowGone comes before SDL_DestroyWindow.
unsigned PrepareWindow(platform::Backend eBackend, int x, int y, int nWidth, int nHeight);
void WindowMade(SDL_Window* pWindow);
void WindowGone(SDL_Window* pWindow);

} // namespace sdlgl
