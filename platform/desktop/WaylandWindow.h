#pragma once
// The Wayland side of the program's window, for what SDL leaves to the
// program: a compositor that went away. No SDL or Wayland header comes in
// through here.

struct SDL_Window;

namespace platform::desktop
{

// Where pWindow is a Wayland window whose connection has broken (the
// compositor ended or was killed), ends the process with status 1 and one
// line naming the display: SDL pumps a broken connection as one with no
// events, and the program would draw for nobody for ever. Anything else:
// nothing.
void EndIfCompositorLost(SDL_Window* pWindow);

} // namespace platform::desktop
