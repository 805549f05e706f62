// The desktop's GL context over SDL2, GLX and libepoxy: for the program's
// window, a context from a GLX configuration with exactly 16 depth bits
// (GlxContext.cpp), so frames of the back buffer's size go straight into the
// window; otherwise SDL's own context, on the window or on a hidden one of its
// own for the offscreen backend. Either is checked for OpenGL 3.3 core and
// GLSL 3.30.

#include <SDL.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "platform/desktop/GlxContext.h"
#include "platform/desktop/NativeSurface.h"
#include "platform/desktop/SdlGlWindow.h"
#include "platform/desktop/SdlVideo.h"
#include "platform/gl/GlNative.h"
#include "platform/os/CommandLine.h"
#include "platform/window/Window.h"

// The desktop's own names, and those of the layers it implements and calls.
using namespace platform;
using namespace platform::desktop;

// The desktop's side of a gl::GlContext: SDL's context, or the one GLX made for
// the program's window, and the hidden window the offscreen backend draws on
// when it has none. The surface drawn on is the gl::GlContext's pSurface alone:
// the program's window's, or this hidden one's.
struct NativeContext
{
    NativeSurface hidden;
    SDL_GLContext pContext = nullptr; // null where GLX made the context
    glx::GlxContext* pGlx = nullptr;  // the program's window's own context through GLX
};

namespace
{

constexpr const char* kWho = gl::kCreateDevice;

SDL_Window* WindowOf(const gl::GlContext* pGl)
{
    return pGl->pSurface != nullptr ? pGl->pSurface->pWindow : nullptr;
}

bool OwnsWindow(const gl::GlContext* pGl)
{
    return pGl->pSurface == &pGl->pNative->hidden;
}

// What SDL's own GL windows and contexts are made with: OpenGL 3.3 core,
// double-buffered, and no depth buffer, since the scene's depth is then in
// our own target.
void RequestSdlAttributes()
{
    SDL_GL_ResetAttributes();
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 0);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
}

// The offscreen backend may draw with no window of the program's: the context
// then needs a hidden window of its own.
bool MakeHiddenWindow(gl::GlContext* pGl, platform::Backend eBackend)
{
    if (eBackend != platform::Backend::Offscreen || !AcquireVideo(eBackend, kWho))
        return false;
    RequestSdlAttributes();
    NativeContext& native = *pGl->pNative;
    native.hidden.pWindow = SDL_CreateWindow("", 0, 0, pGl->iWidth, pGl->iHeight,
                                             SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
    if (native.hidden.pWindow == nullptr)
    {
        std::fprintf(stderr, "%s: no window for the context: %s\n", kWho, SDL_GetError());
        ReleaseVideo();
        return false;
    }
    pGl->pSurface = &native.hidden;
    return true;
}

// Why SDL could not make 3.3 core: its error, and what a context of any kind
// offers instead.
const char* RefusalReason(SDL_Window* pWindow)
{
    static char szReason[256];
    std::snprintf(szReason, sizeof szReason, "%s", SDL_GetError());
    SDL_GL_ResetAttributes();
    SDL_GLContext pAny = SDL_GL_CreateContext(pWindow);
    if (pAny == nullptr)
        return szReason;
    sdlgl::ExplainRefusal(szReason, sizeof szReason);
    SDL_GL_MakeCurrent(pWindow, nullptr);
    SDL_GL_DeleteContext(pAny);
    return szReason;
}

bool MakeContext(gl::GlContext* pGl)
{
    NativeContext& native = *pGl->pNative;
    SDL_Window* pWindow = WindowOf(pGl);
    if (glx::MadeFor(pWindow))
    {
        char szWhy[256];
        native.pGlx = glx::CreateContext(pWindow, nullptr, szWhy, sizeof szWhy);
        if (native.pGlx == nullptr)
        {
            std::fprintf(stderr, "%s: no OpenGL 3.3 core context: %s\n", kWho, szWhy);
            return false;
        }
    }
    else
    {
        RequestSdlAttributes();
        native.pContext = SDL_GL_CreateContext(pWindow);
        if (native.pContext == nullptr)
        {
            std::fprintf(stderr, "%s: no OpenGL 3.3 core context: %s\n", kWho,
                         RefusalReason(pWindow));
            return false;
        }
    }
    gl::Counted(0);
    gl::native::MakeCurrent(pGl);
    return true;
}

// A context may be made and still lack what the programs need: an older GL
// under a newer name, or a shading language held back by the driver.
bool CheckVersions()
{
    const char* szVersion = reinterpret_cast<const char*>(glGetString(GL_VERSION));
    int iVersion = epoxy_gl_version();
    if (!epoxy_is_desktop_gl() || iVersion < 33)
    {
        std::fprintf(stderr, "%s: OpenGL 3.3 core is needed; the driver offers %d.%d (%s)\n", kWho,
                     iVersion / 10, iVersion % 10, szVersion != nullptr ? szVersion : "unknown");
        return false;
    }
    int iGlsl = epoxy_glsl_version();
    if (iGlsl < 330)
    {
        const char* szGlsl =
            reinterpret_cast<const char*>(glGetString(GL_SHADING_LANGUAGE_VERSION));
        std::fprintf(stderr,
                     "%s: GLSL 3.30 is needed; the driver's OpenGL %d.%d offers only GLSL %d.%02d "
                     "(%s)\n",
                     kWho, iVersion / 10, iVersion % 10, iGlsl / 100, iGlsl % 100,
                     szGlsl != nullptr ? szGlsl : "unknown");
        return false;
    }
    return true;
}

// Frames between swaps the driver waits for; false where it cannot be told.
bool SetSwapInterval(gl::GlContext* pGl, int iInterval)
{
    if (pGl->pNative->pGlx != nullptr)
        return glx::SetSwapInterval(pGl->pNative->pGlx, iInterval);
    return SDL_GL_SetSwapInterval(iInterval) == 0;
}

// The loop renders as fast as it can, unless --vsync asks to wait for the display.
void ApplySwapInterval(gl::GlContext* pGl)
{
    const int iInterval = pGl->bVsync ? 1 : 0;
    if (!SetSwapInterval(pGl, iInterval) && iInterval != 0)
        std::fprintf(stderr,
                     "%s: --vsync: the GL driver cannot wait for the display; frames are shown "
                     "as fast as they come\n",
                     os::kProgramName);
}

} // namespace

namespace platform::desktop::sdlgl
{

unsigned PrepareWindow(platform::Backend eBackend, int x, int y, int nWidth, int nHeight)
{
    if (eBackend == platform::Backend::Window && glx::PrepareWindow(x, y, nWidth, nHeight))
        return 0;
    RequestSdlAttributes();
    return SDL_WINDOW_OPENGL;
}

void WindowMade(SDL_Window* pWindow)
{
    glx::WindowMade(pWindow);
}

void WindowGone(SDL_Window* pWindow)
{
    glx::WindowGone(pWindow);
}

void ExplainRefusal(char* szReason, std::size_t nSize)
{
    const char* szVersion = reinterpret_cast<const char*>(glGetString(GL_VERSION));
    const bool bGlEnough = epoxy_is_desktop_gl() && epoxy_gl_version() >= 33;
    // Mesa's shading-language override caps what a core context may be while
    // a compatibility one still reports the full versions, so where the
    // OpenGL offered is new enough, the override is named.
    const char* szGlsl = std::getenv("MESA_GLSL_VERSION_OVERRIDE");
    const int iGlsl = szGlsl != nullptr ? std::atoi(szGlsl) : 330;
    if (bGlEnough && iGlsl < 330)
        std::snprintf(szReason, nSize,
                      "GLSL 3.30 is needed; the driver offers GLSL %d.%02d "
                      "(MESA_GLSL_VERSION_OVERRIDE=%s)",
                      iGlsl / 100, iGlsl % 100, szGlsl);
    else
    {
        std::size_t n = std::strlen(szReason);
        std::snprintf(szReason + n, nSize - n, " (the driver offers OpenGL %s)",
                      szVersion != nullptr ? szVersion : "unknown");
    }
}

} // namespace platform::desktop::sdlgl

namespace platform::gl::native
{

bool OpenContext(GlContext* pGl, Backend eBackend)
{
    pGl->pNative = new (std::nothrow) NativeContext();
    if (pGl->pNative == nullptr)
    {
        std::fprintf(stderr, "%s: no memory for the context\n", kWho);
        return false;
    }
    if (pGl->pSurface == nullptr && !MakeHiddenWindow(pGl, eBackend))
        return false;
    if (!MakeContext(pGl) || !CheckVersions())
        return false;
    ApplySwapInterval(pGl);
    return true;
}

bool OpenPeerContext(GlContext* pPeer, gl::GlContext* pFirst, char* szWhy, std::size_t nWhy)
{
    // Only the program's window's own GLX context is shared: SDL's keeps
    // its current context per thread in ways of its own.
    glx::GlxContext* pFirstGlx = pFirst->pNative->pGlx;
    if (pFirstGlx == nullptr)
    {
        std::snprintf(szWhy, nWhy, "the window's context is SDL's own, which is not shared");
        return false;
    }
    pPeer->pNative = new (std::nothrow) NativeContext();
    if (pPeer->pNative == nullptr)
    {
        std::snprintf(szWhy, nWhy, "no memory for a second context");
        return false;
    }
    pPeer->pNative->pGlx = glx::CreateContext(WindowOf(pFirst), pFirstGlx, szWhy, nWhy);
    if (pPeer->pNative->pGlx == nullptr)
        return false;
    ApplySwapInterval(pPeer);
    return true;
}

void CloseContext(GlContext* pGl)
{
    NativeContext* pNative = pGl->pNative;
    if (pNative == nullptr)
        return;
    if (pNative->pGlx != nullptr)
        glx::DestroyContext(pNative->pGlx);
    if (pNative->pContext != nullptr)
    {
        SDL_GL_MakeCurrent(WindowOf(pGl), nullptr);
        SDL_GL_DeleteContext(pNative->pContext);
    }
    if (OwnsWindow(pGl))
    {
        SDL_DestroyWindow(pNative->hidden.pWindow);
        ReleaseVideo();
    }
    delete pNative;
    pGl->pNative = nullptr;
    pGl->pSurface = nullptr;
}

void MakeCurrent(GlContext* pGl)
{
    const NativeContext& native = *pGl->pNative;
    if (native.pGlx != nullptr)
        glx::MakeCurrent(native.pGlx);
    else if (SDL_GL_GetCurrentContext() != native.pContext)
        SDL_GL_MakeCurrent(WindowOf(pGl), native.pContext);
}

void ReleaseCurrent(GlContext* pGl)
{
    if (pGl->pNative->pGlx != nullptr)
        glx::ReleaseCurrent(pGl->pNative->pGlx);
    else
        SDL_GL_MakeCurrent(WindowOf(pGl), nullptr);
}

void LeaveThread(GlContext* pGl)
{
    native::ReleaseCurrent(pGl);
    // SDL keeps the current context per thread; a thread SDL did not start
    // frees that itself.
    SDL_TLSCleanup();
}

bool IsContextOpen(GlContext* pGl)
{
    return pGl->pNative != nullptr &&
           (pGl->pNative->pContext != nullptr || pGl->pNative->pGlx != nullptr);
}

// Only the GLX configuration is chosen for the program's window.
bool WindowBufferMayServe(GlContext* pGl)
{
    return pGl->pNative->pGlx != nullptr;
}

void SwapBuffers(GlContext* pGl)
{
    if (pGl->pNative->pGlx != nullptr)
        glx::SwapBuffers(pGl->pNative->pGlx);
    else
        SDL_GL_SwapWindow(WindowOf(pGl));
}

void WindowSize(GlContext* pGl, int* pWidth, int* pHeight)
{
    SDL_GetWindowSizeInPixels(WindowOf(pGl), pWidth, pHeight);
}

} // namespace platform::gl::native
