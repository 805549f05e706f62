#pragma once
// The window's icon, a PNG built into the program: the build makes its bytes
// from packaging/icons/skerry-64.png, the icon theme's own 64 px picture, so a
// window from the build tree shows the same icon as an installed one.

namespace platform::desktop
{

extern const unsigned char kWindowIconPng[];
extern const unsigned kWindowIconPngSize;

} // namespace platform::desktop
