// The floor the device's own frame is measured against: what SDL2 and the GL
// driver cost with nothing of ours in between. One window, SDL's own context,
// a clear and a swap a frame, all on the calling thread.

#include <SDL.h>

#include <cstdio>

#include "platform/desktop/SdlVideo.h"
#include "platform/gl/GlApi.h"
#include "platform/seams/TestSeams.h"
#include "platform/window/Window.h"

// The desktop's own names, and those of the layers it implements and calls.
using namespace platform;
using namespace platform::desktop;

namespace platform::seams
{

bool RunBareClearAndSwap(int iWidth, int iHeight, bool (*pfnFrame)(void*), void* pContext)
{
    constexpr const char* kWho = "RunBareClearAndSwap";
    if (!AcquireVideo(platform::Backend::Window, kWho))
        return false;
    SDL_GL_ResetAttributes();
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
    SDL_Window* pWindow =
        SDL_CreateWindow("bare", 100, 100, iWidth, iHeight, SDL_WINDOW_OPENGL | SDL_WINDOW_SHOWN);
    SDL_GLContext pContextGl = pWindow != nullptr ? SDL_GL_CreateContext(pWindow) : nullptr;
    if (pContextGl == nullptr)
    {
        std::fprintf(stderr, "%s: no window or context: %s\n", kWho, SDL_GetError());
        if (pWindow != nullptr)
            SDL_DestroyWindow(pWindow);
        ReleaseVideo();
        return false;
    }
    SDL_GL_SetSwapInterval(0);
    glViewport(0, 0, iWidth, iHeight);
    glClearColor(0.0f, 240.0f / 255.0f, 20.0f / 255.0f, 1.0f);
    bool bRunning = true;
    while (bRunning)
    {
        SDL_Event event;
        while (SDL_PollEvent(&event))
        {
        }
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        SDL_GL_SwapWindow(pWindow);
        bRunning = pfnFrame(pContext);
    }
    SDL_GL_MakeCurrent(pWindow, nullptr);
    SDL_GL_DeleteContext(pContextGl);
    SDL_DestroyWindow(pWindow);
    ReleaseVideo();
    return true;
}

} // namespace platform::seams
