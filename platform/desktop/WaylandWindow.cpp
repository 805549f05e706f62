// A Wayland compositor that went away (WaylandWindow.h).

#include "platform/desktop/WaylandWindow.h"
#include "platform/desktop/SdlVideo.h"

#include <SDL.h>
#include <SDL_syswm.h>
#include <wayland-client.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "platform/os/CommandLine.h"

// The desktop's own names, and those of the layers it implements and calls.
using namespace platform;
using namespace platform::desktop;

namespace platform::desktop
{

void EndIfCompositorLost(SDL_Window* pWindow)
{
    // Asked after every pump: the other drivers are not asked at all.
    if (pWindow == nullptr || !VideoDriverIs("wayland"))
        return;
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(pWindow, &info) || info.subsystem != SDL_SYSWM_WAYLAND ||
        info.info.wl.display == nullptr)
        return;
    const int iError = wl_display_get_error(info.info.wl.display);
    if (iError == 0)
        return;
    const char* szName = SDL_getenv("WAYLAND_DISPLAY");
    char szLine[256];
    const int n = std::snprintf(szLine, sizeof szLine,
                                "%s: the Wayland compositor went away (WAYLAND_DISPLAY=%s): %s; "
                                "ending\n",
                                os::kProgramName, szName != nullptr ? szName : "unset",
                                std::strerror(iError));
    EndOverLostDisplay(szLine, n > 0 ? std::min<std::size_t>(n, sizeof szLine - 1) : 0);
}

} // namespace platform::desktop
