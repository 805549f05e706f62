#pragma once
// The device's command queue. These calls run on the program's thread:
// draws, clears, text and the present are recorded and the call returns;
// whatever must answer (a new object's name, the pixels) waits for the
// executor (a render thread, or the call at once in the browser) to run
// everything recorded before it.

#include <cstdint>

#include "platform/gl/Gl.h"

namespace platform::render
{

struct RenderQueue;

// Makes the GL context of a back buffer iWidth × iHeight on the program's
// thread (see gl::CreateContext), then hands it to the executor.
HRESULT Create(platform::Backend eBackend, NativeSurface* pSurface, int iWidth, int iHeight,
               bool bVsync, RenderQueue** ppQueue);
// Runs everything recorded, ends the executor and destroys the context.
void Destroy(RenderQueue* pQueue);
// Returns when the executor has run everything recorded.
void Finish(RenderQueue* pQueue);
// Frames the executor has presented so far; any thread may ask.
std::uint64_t FramesShown(RenderQueue* pQueue);
// The queue made last and not yet destroyed, or null: the one the pixel
// seams read.
RenderQueue* Newest();
// The back buffer becomes iWidth × iHeight from the next command on.
void ResizeBackBuffer(RenderQueue* pQueue, int iWidth, int iHeight);
// gl::WindowDepthBits of the context, as made.
int WindowDepthBits(RenderQueue* pQueue);
// The surface the context shows its frames on (a hidden one of its own for
// the offscreen backend with no window of the program's), and its size now.
NativeSurface* SurfaceOf(RenderQueue* pQueue);
void WindowSize(RenderQueue* pQueue, int* pWidth, int* pHeight);

void Clear(RenderQueue* pQueue, DWORD dwCount, const D3DRECT* pRects, DWORD dwFlags,
           D3DCOLOR dwColour, float fZ);
// The buffer's bytes as they are now: copied into the queue, so the caller
// may write them again at once.
void Upload(RenderQueue* pQueue, unsigned uName, const BYTE* pBytes, UINT iLength);
void Draw(RenderQueue* pQueue, const gl::DrawCall& call);
// Ends the frame: hands it to the executor (on the desktop the program's
// thread waits here while two frames are already queued). bShow: the frame is shown in a window of
// iWidth × iHeight; otherwise only the frame's other commands run, so what they create and destroy
// stays in step.
void Present(RenderQueue* pQueue, bool bShow, int iWidth, int iHeight);
bool ReadBack(RenderQueue* pQueue, DWORD* pPixels, int nWidth, int nHeight);

unsigned CreateBuffer(RenderQueue* pQueue, UINT iLength, bool bIndices);
void DestroyBuffer(RenderQueue* pQueue, unsigned uName);
unsigned CreateTexture(RenderQueue* pQueue, const BYTE* pRgba, int iWidth, int iHeight);
void DestroyTexture(RenderQueue* pQueue, unsigned uName);
int MaxTextureSize(RenderQueue* pQueue);

gl::GlFontAtlas* AtlasFor(RenderQueue* pQueue, const void* pFace, const BYTE* pCoverage, int iWidth,
                          int iHeight);
void DrawText(RenderQueue* pQueue, gl::GlFontAtlas* pAtlas, const gl::TextQuad* pQuads, int iCount,
              D3DCOLOR dwColour);

} // namespace platform::render
