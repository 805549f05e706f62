// The browser's GL context: WebGL2 on the page's canvas. The scene draws into
// our own target (GlContext.cpp), so the canvas needs no depth, stencil or
// multisampling; it is opaque, as a window is.

#include <emscripten/html5.h>

#include <cstdio>
#include <new>

#include "platform/gl/GlNative.h"

// The browser's side of a GlContext: the WebGL2 context on the page's canvas,
// which it finds by the page's name (it is made on no native surface).
struct NativeContext
{
    EMSCRIPTEN_WEBGL_CONTEXT_HANDLE hContext = 0;
};

namespace platform::gl::native
{
namespace
{

EMSCRIPTEN_WEBGL_CONTEXT_HANDLE HandleOf(const GlContext* pGl)
{
    return pGl->pNative->hContext;
}

} // namespace

bool OpenContext(GlContext* pGl, platform::Backend /*eBackend*/)
{
    EmscriptenWebGLContextAttributes attributes;
    emscripten_webgl_init_context_attributes(&attributes);
    attributes.majorVersion = 2;
    attributes.minorVersion = 0;
    attributes.alpha = EM_FALSE;
    attributes.depth = EM_FALSE;
    attributes.stencil = EM_FALSE;
    attributes.antialias = EM_FALSE;
    const EMSCRIPTEN_WEBGL_CONTEXT_HANDLE hContext =
        emscripten_webgl_create_context("#canvas", &attributes);
    if (hContext <= 0)
    {
        std::fprintf(stderr, "%s: the browser gives no WebGL2 context on the page's canvas\n",
                     kCreateDevice);
        return false;
    }
    pGl->pNative = new (std::nothrow) NativeContext{hContext};
    if (pGl->pNative == nullptr)
    {
        std::fprintf(stderr, "%s: no memory for the context\n", kCreateDevice);
        emscripten_webgl_destroy_context(hContext);
        return false;
    }
    Counted(0);
    native::MakeCurrent(pGl);
    return true;
}

// The page has one canvas and one context for it; frames go one at a time.
bool OpenPeerContext(GlContext* /*pPeer*/, GlContext* /*pFirst*/, char* szWhy, std::size_t nWhy)
{
    std::snprintf(szWhy, nWhy, "the page's canvas has one context");
    return false;
}

void CloseContext(GlContext* pGl)
{
    if (pGl->pNative == nullptr)
        return;
    emscripten_webgl_destroy_context(HandleOf(pGl));
    delete pGl->pNative;
    pGl->pNative = nullptr;
}

void MakeCurrent(GlContext* pGl)
{
    if (emscripten_webgl_get_current_context() != HandleOf(pGl))
        emscripten_webgl_make_context_current(HandleOf(pGl));
}

// One thread draws in a page: the context stays current, and no thread of
// its own ever leaves it.
void ReleaseCurrent(GlContext* /*pGl*/) {}

void LeaveThread(GlContext* /*pGl*/) {}

// The browser shows the canvas's drawing buffer once the program hands it
// its turn (window::native::FrameShown).
bool IsContextOpen(GlContext* pGl)
{
    return pGl->pNative != nullptr;
}

// The canvas's buffer is the browser's: the frame goes through our own target.
bool WindowBufferMayServe(GlContext* /*pGl*/)
{
    return false;
}

void SwapBuffers(GlContext* /*pGl*/) {}

// The canvas is the back buffer's size; the page scales it, not the device.
void WindowSize(GlContext* pGl, int* pWidth, int* pHeight)
{
    *pWidth = pGl->iWidth;
    *pHeight = pGl->iHeight;
}

} // namespace platform::gl::native
