#pragma once
// The GL side of a device: a context, the target the scene draws into, and
// the calls that draw. Each call runs on the thread the context is current
// on: the device's render thread (RenderQueue.cpp) once it exists, or the
// thread that made the context before that and after the render thread ends.
// No GL header comes in through here.

#include "math/Matrix4.h"
#include "platform/Backend.h"
#include "platform/D3D8.h"
#include "platform/RenderStates.h"

struct SDL_Window;
struct GlContext;
struct GlFontAtlas;
struct FontFace;

namespace gl
{

// Asks SDL for the context every window and device of ours is made with:
// OpenGL 3.3 core, double-buffered, and no depth buffer, since the scene's
// depth lives in our own target. Call before creating a window for GL.
void RequestContextAttributes();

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

// Makes a context of a back buffer iWidth × iHeight on pWindow, or on a
// hidden window of its own when pWindow is null (the offscreen backend only),
// and leaves it current on the calling thread. The cause of a failure is on
// stderr.
HRESULT CreateContext(platform::Backend eBackend, SDL_Window* pWindow, int iWidth, int iHeight,
                      GlContext** ppGl);
void DestroyContext(GlContext* pGl);
void MakeCurrent(GlContext* pGl);
void ReleaseCurrent(GlContext* pGl);
SDL_Window* WindowOf(GlContext* pGl);
int MaxTextureSize(GlContext* pGl);

void Clear(GlContext* pGl, DWORD dwCount, const D3DRECT* pRects, DWORD dwFlags, D3DCOLOR dwColour,
           float fZ);
void Draw(GlContext* pGl, const DrawCall& call);
// Shows the back buffer scaled to a drawable of the given size.
void Present(GlContext* pGl, int iWidth, int iHeight);
// The back buffer, top row first, 0xAARRGGBB; false for another size.
bool ReadBack(GlContext* pGl, DWORD* pPixels, int nWidth, int nHeight);

// bIndices: the buffer holds a draw's indices (WebGL2 must know at once).
unsigned CreateBuffer(GlContext* pGl, UINT iLength, bool bIndices);
void Upload(GlContext* pGl, unsigned uName, const BYTE* pBytes, UINT iLength);
void DestroyBuffer(GlContext* pGl, unsigned uName);
unsigned CreateTexture(GlContext* pGl, const BYTE* pRgba, int iWidth, int iHeight);
void DestroyTexture(GlContext* pGl, unsigned uName);

// Text: one coverage atlas per face per context, and one batched draw.
// FindAtlas reads only what AtlasFor writes, and AtlasFor runs only while the
// program's thread waits for it, so the program's thread may look an atlas up
// while the render thread draws.
GlFontAtlas* FindAtlas(GlContext* pGl, const FontFace* pFace);
GlFontAtlas* AtlasFor(GlContext* pGl, const FontFace* pFace, const BYTE* pCoverage, int iWidth,
                      int iHeight);
void DrawText(GlContext* pGl, GlFontAtlas* pAtlas, const TextQuad* pQuads, int iCount,
              D3DCOLOR dwColour);
// Text that cannot be drawn is said once, not silently and not every frame.
// Any thread may call it.
void ReportDroppedGlyphs(int iDropped, const char* szWhy);

} // namespace gl
