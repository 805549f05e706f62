// GLX on the program's window. One display connection of our own is opened
// when the window is prepared and held by the window and by the context made
// on it: the configuration must be chosen before SDL makes the window, and the
// render thread then swaps through a connection SDL's event pump never holds.

// Ours first: Xlib's macros (None, Bool, Status) must not reach them.
#include "platform/desktop/GlxContext.h"
#include "platform/desktop/SdlGlWindow.h"
#include "platform/desktop/SdlVideo.h"
#include "platform/desktop/X11Window.h"

#include <epoxy/glx.h>
#include <SDL.h>
#include <SDL_syswm.h>

#include <cstdio>
#include <cstring>
#include <new>

// The desktop's own names, and those of the layers it implements and calls.
using namespace platform;
using namespace platform::desktop;

namespace platform::desktop::glx
{

struct GlxContext
{
    Display* pDisplay = nullptr;
    GLXContext pContext = nullptr;
    // What it draws on: the window itself, or a GLX window of its own on it
    // (a context that shares another's objects), whose back buffer is its own.
    GLXDrawable drawable = 0;
    GLXWindow ownWindow = 0;
    int iScreen = 0; // the window's
};

} // namespace platform::desktop::glx

namespace
{

struct Connection
{
    Display* pDisplay = nullptr;
    int iUsers = 0; // the prepared window and each context made on it
    GLXFBConfig config = nullptr;
    VisualID iVisual = 0;
    int iScreen = -1;              // the configuration's, which the window must be made on
    bool bPending = false;         // the next window gets the visual
    SDL_Window* pWindow = nullptr; // made with the configuration's visual
};

Connection g_connection;
int g_iTrappedError = 0;

void ReleaseConnection()
{
    if (--g_connection.iUsers > 0)
        return;
    XCloseDisplay(g_connection.pDisplay);
    g_connection = Connection{};
}

int Attribute(Display* pDisplay, GLXFBConfig config, int iName)
{
    int iValue = 0;
    glXGetFBConfigAttrib(pDisplay, config, iName, &iValue);
    return iValue;
}

// Exactly 16 depth bits and 8 bits a colour channel, as the device's own
// target has, on a visual of the screen's depth (not a translucent one).
// Among those, no caveat, no stencil and no alpha come first.
GLXFBConfig ChooseConfig(Display* pDisplay, int iScreen, VisualID* pVisual)
{
    const int aiWanted[] = {GLX_X_RENDERABLE,
                            True,
                            GLX_DRAWABLE_TYPE,
                            GLX_WINDOW_BIT,
                            GLX_RENDER_TYPE,
                            GLX_RGBA_BIT,
                            GLX_X_VISUAL_TYPE,
                            GLX_TRUE_COLOR,
                            GLX_DOUBLEBUFFER,
                            True,
                            GLX_RED_SIZE,
                            8,
                            GLX_GREEN_SIZE,
                            8,
                            GLX_BLUE_SIZE,
                            8,
                            GLX_DEPTH_SIZE,
                            16,
                            None};
    int iCount = 0;
    GLXFBConfig* pConfigs = glXChooseFBConfig(pDisplay, iScreen, aiWanted, &iCount);
    GLXFBConfig best = nullptr;
    int iBestScore = -1;
    for (int i = 0; i < iCount; ++i)
    {
        GLXFBConfig config = pConfigs[i];
        if (Attribute(pDisplay, config, GLX_DEPTH_SIZE) != 16 ||
            Attribute(pDisplay, config, GLX_RED_SIZE) != 8 ||
            Attribute(pDisplay, config, GLX_GREEN_SIZE) != 8 ||
            Attribute(pDisplay, config, GLX_BLUE_SIZE) != 8 ||
            Attribute(pDisplay, config, GLX_SAMPLE_BUFFERS) != 0)
            continue;
        XVisualInfo* pInfo = glXGetVisualFromFBConfig(pDisplay, config);
        if (pInfo == nullptr)
            continue;
        const bool bScreenDepth = pInfo->depth == DefaultDepth(pDisplay, iScreen);
        const VisualID iVisual = pInfo->visualid;
        XFree(pInfo);
        if (!bScreenDepth)
            continue;
        const int iScore = (Attribute(pDisplay, config, GLX_CONFIG_CAVEAT) == GLX_NONE) * 4 +
                           (Attribute(pDisplay, config, GLX_STENCIL_SIZE) == 0) * 2 +
                           (Attribute(pDisplay, config, GLX_ALPHA_SIZE) == 0);
        if (iScore > iBestScore)
        {
            iBestScore = iScore;
            best = config;
            *pVisual = iVisual;
        }
    }
    if (pConfigs != nullptr)
        XFree(pConfigs);
    return best;
}

int TrapError(Display*, XErrorEvent* pError)
{
    g_iTrappedError = pError->error_code;
    return 0;
}

// A refused context is an X error, which Xlib's default handler would end
// the process over: the call runs with a handler that only notes it.
template <typename Call> bool WithoutXErrors(Display* pDisplay, Call call)
{
    XSync(pDisplay, False);
    g_iTrappedError = 0;
    XErrorHandler pfnPrevious = XSetErrorHandler(TrapError);
    call();
    XSync(pDisplay, False);
    XSetErrorHandler(pfnPrevious);
    return g_iTrappedError == 0;
}

// Why 3.3 core was refused: what a context of any kind offers.
void ExplainRefusal(Display* pDisplay, Window xWindow, char* szWhy, std::size_t nWhy)
{
    std::snprintf(szWhy, nWhy, "GLX refused it");
    GLXContext pAny = nullptr;
    WithoutXErrors(pDisplay, [&] {
        pAny = glXCreateNewContext(pDisplay, g_connection.config, GLX_RGBA_TYPE, nullptr, True);
    });
    if (pAny == nullptr)
        return;
    if (glXMakeCurrent(pDisplay, xWindow, pAny))
    {
        sdlgl::ExplainRefusal(szWhy, nWhy);
        glXMakeCurrent(pDisplay, None, nullptr);
    }
    glXDestroyContext(pDisplay, pAny);
}

// The X screen SDL makes a window of this place and size on. It picks its
// display by the window's centre, and which screen a display of its is on is
// not in its API: a hidden window, never mapped, tells. Only a display of
// several screens needs asking.
int ScreenSdlPicks(Display* pDisplay, int x, int y, int nWidth, int nHeight)
{
    int iScreen = DefaultScreen(pDisplay);
    if (ScreenCount(pDisplay) == 1)
        return iScreen;
    SDL_Window* pProbe = SDL_CreateWindow("", x, y, nWidth, nHeight, SDL_WINDOW_HIDDEN);
    if (pProbe == nullptr)
        return iScreen;
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    XWindowAttributes attributes;
    if (SDL_GetWindowWMInfo(pProbe, &info) && info.subsystem == SDL_SYSWM_X11 &&
        XGetWindowAttributes(info.info.x11.display, info.info.x11.window, &attributes))
        iScreen = XScreenNumberOfScreen(attributes.screen);
    SDL_DestroyWindow(pProbe);
    return iScreen;
}

} // namespace

namespace platform::desktop::glx
{

bool PrepareWindow(int x, int y, int nWidth, int nHeight)
{
    if (!VideoDriverIs("x11") || g_connection.pWindow != nullptr || g_connection.bPending)
        return false;
    if (g_connection.pDisplay == nullptr)
    {
        g_connection.pDisplay = XOpenDisplay(nullptr);
        if (g_connection.pDisplay == nullptr)
            return false;
    }
    // The configuration and its visual belong to one screen: the one the
    // window is made on, or its colormap is refused (BadMatch).
    const int iScreen = ScreenSdlPicks(g_connection.pDisplay, x, y, nWidth, nHeight);
    if (iScreen != g_connection.iScreen)
    {
        // The driver's first call on the connection starts GLX on it, and
        // a server lost meanwhile must end the process as one lost anywhere
        // else does (X11Window.h).
        g_connection.iScreen = iScreen;
        GuardXConnection(g_connection.pDisplay);
        g_connection.config = ChooseConfig(g_connection.pDisplay, iScreen, &g_connection.iVisual);
        UnguardXConnection();
    }
    ++g_connection.iUsers;
    if (g_connection.config == nullptr)
    {
        ReleaseConnection();
        return false;
    }
    char szVisual[32];
    std::snprintf(szVisual, sizeof szVisual, "0x%lx", g_connection.iVisual);
    SDL_SetHint(SDL_HINT_VIDEO_X11_WINDOW_VISUALID, szVisual);
    g_connection.bPending = true;
    return true;
}

void WindowMade(SDL_Window* pWindow)
{
    if (!g_connection.bPending)
        return;
    g_connection.bPending = false;
    SDL_ResetHint(SDL_HINT_VIDEO_X11_WINDOW_VISUALID);
    if (pWindow != nullptr)
        g_connection.pWindow = pWindow;
    else
        ReleaseConnection();
}

void WindowGone(SDL_Window* pWindow)
{
    if (pWindow == nullptr || pWindow != g_connection.pWindow)
        return;
    g_connection.pWindow = nullptr;
    ReleaseConnection();
}

bool MadeFor(SDL_Window* pWindow)
{
    return pWindow != nullptr && pWindow == g_connection.pWindow;
}

GlxContext* CreateContext(SDL_Window* pWindow, GlxContext* pShareWith, char* szWhy,
                          std::size_t nWhy)
{
    Display* pDisplay = g_connection.pDisplay;
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!MadeFor(pWindow) || !SDL_GetWindowWMInfo(pWindow, &info) ||
        info.subsystem != SDL_SYSWM_X11)
    {
        std::snprintf(szWhy, nWhy, "the window is not an X11 window made for GLX");
        return nullptr;
    }
    const Window xWindow = info.info.x11.window;
    XWindowAttributes attributes;
    if (!XGetWindowAttributes(pDisplay, xWindow, &attributes) ||
        XVisualIDFromVisual(attributes.visual) != g_connection.iVisual)
    {
        std::snprintf(szWhy, nWhy, "the window does not have the visual asked for (0x%lx)",
                      g_connection.iVisual);
        return nullptr;
    }
    if (!epoxy_has_glx_extension(pDisplay, g_connection.iScreen, "GLX_ARB_create_context"))
    {
        std::snprintf(szWhy, nWhy, "GLX has no GLX_ARB_create_context");
        return nullptr;
    }
    const int aiAttributes[] = {GLX_CONTEXT_MAJOR_VERSION_ARB,
                                3,
                                GLX_CONTEXT_MINOR_VERSION_ARB,
                                3,
                                GLX_CONTEXT_PROFILE_MASK_ARB,
                                GLX_CONTEXT_CORE_PROFILE_BIT_ARB,
                                None};
    GLXContext pContext = nullptr;
    GLXContext pShared = pShareWith != nullptr ? pShareWith->pContext : nullptr;
    WithoutXErrors(pDisplay, [&] {
        pContext =
            glXCreateContextAttribsARB(pDisplay, g_connection.config, pShared, True, aiAttributes);
    });
    if (pContext == nullptr && pShared != nullptr)
    {
        std::snprintf(szWhy, nWhy, "GLX refused a context sharing the first one's objects");
        return nullptr;
    }
    if (pContext == nullptr)
    {
        ExplainRefusal(pDisplay, xWindow, szWhy, nWhy);
        return nullptr;
    }
    // Two contexts drawing on one drawable share its back buffer, and each
    // one's present would have the driver look at the window again in the
    // middle of the other's frame. A second context gets a drawable of its
    // own on the same window: a back buffer of its own, each present its own.
    GLXWindow ownWindow = 0;
    if (pShared != nullptr && (!WithoutXErrors(pDisplay, [&] {
            ownWindow = glXCreateWindow(pDisplay, g_connection.config, xWindow, nullptr);
        }) || ownWindow == 0))
    {
        std::snprintf(szWhy, nWhy, "GLX refused a second drawable on the window");
        glXDestroyContext(pDisplay, pContext);
        return nullptr;
    }
    if (ownWindow != 0)
        WatchXDrawable(ownWindow);
    const GLXDrawable drawable = ownWindow != 0 ? ownWindow : xWindow;
    auto* pGlx = new (std::nothrow)
        GlxContext{pDisplay, pContext, drawable, ownWindow, g_connection.iScreen};
    if (pGlx == nullptr || !glXMakeCurrent(pDisplay, drawable, pContext))
    {
        std::snprintf(szWhy, nWhy, "the context cannot be made current on the window");
        glXDestroyContext(pDisplay, pContext);
        if (ownWindow != 0)
            glXDestroyWindow(pDisplay, ownWindow);
        delete pGlx;
        return nullptr;
    }
    ++g_connection.iUsers;
    return pGlx;
}

void DestroyContext(GlxContext* pGlx)
{
    if (glXGetCurrentContext() == pGlx->pContext)
        glXMakeCurrent(pGlx->pDisplay, None, nullptr);
    glXDestroyContext(pGlx->pDisplay, pGlx->pContext);
    // Its errors, if the window went first, stay the watch's to take.
    if (pGlx->ownWindow != 0)
        glXDestroyWindow(pGlx->pDisplay, pGlx->ownWindow);
    delete pGlx;
    ReleaseConnection();
}

void MakeCurrent(GlxContext* pGlx)
{
    if (glXGetCurrentContext() != pGlx->pContext)
        glXMakeCurrent(pGlx->pDisplay, pGlx->drawable, pGlx->pContext);
}

void ReleaseCurrent(GlxContext* pGlx)
{
    glXMakeCurrent(pGlx->pDisplay, None, nullptr);
}

void SwapBuffers(GlxContext* pGlx)
{
    glXSwapBuffers(pGlx->pDisplay, pGlx->drawable);
}

bool SetSwapInterval(GlxContext* pGlx, int iInterval)
{
    Display* pDisplay = pGlx->pDisplay;
    const int iScreen = pGlx->iScreen;
    if (epoxy_has_glx_extension(pDisplay, iScreen, "GLX_EXT_swap_control"))
    {
        glXSwapIntervalEXT(pDisplay, pGlx->drawable, iInterval);
        return true;
    }
    if (epoxy_has_glx_extension(pDisplay, iScreen, "GLX_MESA_swap_control"))
        return glXSwapIntervalMESA(static_cast<unsigned>(iInterval)) == 0;
    return false;
}

} // namespace platform::desktop::glx
