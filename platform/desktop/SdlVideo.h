#pragma once
// SDL's video system, which the desktop's windows share: the program's own
// (Win32Sdl.cpp), the hidden one an offscreen context draws on with no window
// of the program's (GlContextSdl.cpp) and the bare loop's. No SDL header comes
// in through here.

#include <cstddef>

#include "platform/api/Backend.h"

namespace platform::desktop
{

// The driver is fixed by the backend of the first user; a user of another
// backend is refused, with the reason on stderr under szWho.
bool AcquireVideo(Backend eBackend, const char* szWho);
void ReleaseVideo();
// SDL's video is up on the driver of that name ("x11", "wayland").
bool VideoDriverIs(const char* szName);

// The display server went away: the n bytes of szLine go to stderr, once
// however many threads find out, and the process ends with status 1. No
// stream is flushed and no destructor runs: the other threads may hold a
// stream's lock or be inside the display's library or the driver's swap, and
// each would fail on its next request anyway. A --frames line not yet
// written is lost with the window. Safe in a signal handler.
[[noreturn]] void EndOverLostDisplay(const char* szLine, std::size_t n);

} // namespace platform::desktop
