#pragma once
// Which backend the platform runs on. The program itself never chooses: it
// gets the window backend. Tests and the tools choose (window::UseBackend)
// before the window or the device is made, and the choice holds for the whole
// run.

namespace platform
{

// Window: a real window on the display. Offscreen: SDL's offscreen video
// driver, a real OpenGL context and real pixels with no display. Null: no
// window system and no GL at all; every call keeps its state and trace, and
// nothing is drawn.
enum class Backend
{
    Window,
    Offscreen,
    Null,
};

} // namespace platform
