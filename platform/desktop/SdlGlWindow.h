#pragma once
// How the desktop's window half makes an SDL window the GL context half can
// draw on: both halves are SDL's, and this is all they tell each other
// (GlContextSdl.cpp implements it, Win32Sdl.cpp calls it); and the one
// question both of the desktop's context makers, SDL's and GLX's, ask when
// OpenGL 3.3 core is refused. No SDL header comes in through here.

#include <cstddef>

#include "platform/api/Backend.h"

struct SDL_Window;

namespace platform::desktop::sdlgl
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

// Why OpenGL 3.3 core was refused, with a context of any kind current (SDL's
// or GLX's, whichever refused): appends what the driver offers to szReason, or
// replaces it where the shading language is what is held back. A desktop
// question only: it reads libepoxy and Mesa's environment.
void ExplainRefusal(char* szReason, std::size_t nSize);

} // namespace platform::desktop::sdlgl
