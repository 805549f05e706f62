#pragma once
// SDL's video system, which the desktop's windows share: the program's own
// (Win32Sdl.cpp), the hidden one an offscreen context draws on with no window
// of the program's (GlContextSdl.cpp) and the bare loop's. No SDL header comes
// in through here.

#include "platform/api/Backend.h"

namespace platform::desktop
{

// The driver is fixed by the backend of the first user; a user of another
// backend is refused, with the reason on stderr under szWho.
bool AcquireVideo(Backend eBackend, const char* szWho);
void ReleaseVideo();

} // namespace platform::desktop
