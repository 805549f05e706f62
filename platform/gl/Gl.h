#pragma once
// The GL side of a device: a context, the target the scene draws into, and
// the calls that draw. Each call runs on the thread the context is current
// on: the queue's executor (render/RenderThread.cpp's thread on the desktop,
// the program's own thread in the browser), or the thread that made the
// context before the render thread starts and after it ends.
// No GL header comes in through here.

#include "math/Matrix4.h"
#include "platform/api/Backend.h"
#include "platform/api/D3D8.h"
#include "platform/gl/RenderStates.h"

// The native surface a context draws on: the desktop's SDL window, made for
// GL by its window half. Opaque here and everywhere above the native halves,
// which alone define it (desktop/NativeSurface.h); the window layer hands it
// to the device unopened (window::SurfaceOf).
struct NativeSurface;

namespace platform::gl
{

struct GlContext;
struct GlFontAtlas;

// What one draw needs, copied when the draw is recorded.
struct DrawCall
{
    Matrix4 matWorldViewProjection;
    RenderStates states;
    D3DPRIMITIVETYPE eType;
    UINT iFirst;
    UINT iCount;
    bool bIndexed;
    unsigned uVertexBuffer;
    unsigned uIndexBuffer;
    unsigned uTexture; // 0 for none
    DWORD dwFVF;
    UINT iStride;
    UINT iBaseVertex;
};

// One glyph's rectangle in back-buffer pixels (y down) and in the atlas.
struct TextQuad
{
    float x0, y0, x1, y1;
    float u0, v0, u1, v1;
};
// The most quads one text batch, and so one DrawText, holds.
constexpr int kMaxTextQuads = 2048;

// Makes a context of a back buffer iWidth × iHeight on pSurface, or on a
// hidden surface of its own when pSurface is null (the offscreen backend only,
// and the browser, whose context finds the page's canvas itself),
// and leaves it current on the calling thread. bVsync: each swap waits for
// the display, where the driver can. The cause of a failure is on stderr.
HRESULT CreateContext(platform::Backend eBackend, NativeSurface* pSurface, int iWidth, int iHeight,
                      bool bVsync, GlContext** ppGl);
void DestroyContext(GlContext* pGl);
// A second context for the frames of pFirst's device, sharing its objects,
// so that two frames may be in flight, each on its own context. Null where
// that cannot serve (the browser, the offscreen backend, --vsync, a driver
// that will not share). The first context is current again after it;
// SKERRY_DEBUG=1 says which was chosen, and
// SKERRY_FRAMES_IN_FLIGHT=1 asks for one frame at a time.
GlContext* CreatePeerContext(GlContext* pFirst);
// The context becomes current on the calling thread, or stops being so.
void MakeCurrent(GlContext* pGl);
void ReleaseCurrent(GlContext* pGl);
// The surface the context shows its frames on: its own hidden one where it
// was made on none and the native half needs one.
NativeSurface* SurfaceOf(GlContext* pGl);
// The size of the window a frame is shown in, now.
void WindowSize(GlContext* pGl, int* pWidth, int* pHeight);
// A render thread's last call: the context is no longer current on it, and
// what the context's library kept for the thread is freed.
void LeaveThread(GlContext* pGl);
int MaxTextureSize(GlContext* pGl);
// Depth bits of the window's own buffer where the frame can be drawn straight
// into it, else 0.
int WindowDepthBits(GlContext* pGl);

void Clear(GlContext* pGl, DWORD dwCount, const D3DRECT* pRects, DWORD dwFlags, D3DCOLOR dwColour,
           float fZ);
void Draw(GlContext* pGl, const DrawCall& call);
// Shows the frame in a window whose drawable has the given size: drawn
// straight into it when that is the back buffer's size, else from our own
// target whole and centred at the largest size the window holds, black
// around it (FrameRect.h). The next frame is drawn into whichever fits the
// size seen here.
void Present(GlContext* pGl, int iWidth, int iHeight);
// The back buffer becomes iWidth × iHeight, with what it held undefined, for
// a window now of that size.
void ResizeBackBuffer(GlContext* pGl, int iWidth, int iHeight);
// The back buffer, top row first, 0xAARRGGBB; false for another size.
bool ReadBack(GlContext* pGl, DWORD* pPixels, int nWidth, int nHeight);

// bIndices: the buffer holds a draw's indices (WebGL2 must know at once).
// Where the context has a peer, the peer then adopts the name for a copy of
// its own. The buffer calls take the name CreateBuffer gave.
unsigned CreateBuffer(GlContext* pGl, UINT iLength, bool bIndices);
void AdoptBuffer(GlContext* pGl, unsigned uName, UINT iLength, bool bIndices);
void Upload(GlContext* pGl, unsigned uName, const BYTE* pBytes, UINT iLength);
void DestroyBuffer(GlContext* pGl, unsigned uName);
unsigned CreateTexture(GlContext* pGl, const BYTE* pRgba, int iWidth, int iHeight);
void DestroyTexture(GlContext* pGl, unsigned uName);
// Another context destroyed the texture: this one forgets it was bound.
void ForgetTexture(GlContext* pGl, unsigned uName);

// Text: one coverage atlas per face per context, and one batched draw. A
// face is known by the address the device's font service gives it, which
// nothing here opens.
// FindAtlas reads only what AtlasFor writes, and AtlasFor runs only while the
// program's thread waits for it, so the program's thread may look an atlas up
// while the render thread draws.
GlFontAtlas* FindAtlas(GlContext* pGl, const void* pFace);
GlFontAtlas* AtlasFor(GlContext* pGl, const void* pFace, const BYTE* pCoverage, int iWidth,
                      int iHeight);
void DrawText(GlContext* pGl, GlFontAtlas* pAtlas, const TextQuad* pQuads, int iCount,
              D3DCOLOR dwColour);
// Text that cannot be drawn is said once, not silently and not every frame.
// Any thread may call it.
void ReportDroppedGlyphs(int iDropped, const char* szWhy);

// For seams/: every draw sets all of its GL state, as SKERRY_NO_STATE_CACHE=1
// does; the GL names every context has made so far; and the states every
// context's cache has let through to GL so far.
void BypassStateCache(bool bOn);
int GlObjectsCreated();
int StatesSent();
// Line lists made for wireframe draws where the dialect has no polygon
// modes; a steady frame makes none.
int LineListsMade();

} // namespace platform::gl
