#pragma once
// The desktop's native surface (gl/Gl.h names it, opaque): the SDL window a GL
// context draws on. The window half owns the program's window's; the GL context
// half makes a hidden one of its own for the offscreen backend. No SDL header
// comes in through here.

struct SDL_Window;

struct NativeSurface
{
    SDL_Window* pWindow = nullptr;
};
