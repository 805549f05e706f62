// The device's queue in the browser, where no render thread can hold the
// context: every call runs the GL side at once on the program's thread.

#include <new>

#include "platform/render/RenderQueue.h"

struct RenderQueue
{
    GlContext* pContext = nullptr;
    int iWidth = 0;
    int iHeight = 0;
    int iMaxTextureSize = 0;
};

namespace
{

RenderQueue* g_pNewest = nullptr;

} // namespace

namespace queue
{

HRESULT Create(platform::Backend eBackend, SDL_Window* pWindow, int iWidth, int iHeight,
               RenderQueue** ppQueue)
{
    *ppQueue = nullptr;
    auto* pQueue = new (std::nothrow) RenderQueue();
    if (pQueue == nullptr)
        return E_OUTOFMEMORY;
    HRESULT hr = gl::CreateContext(eBackend, pWindow, iWidth, iHeight, &pQueue->pContext);
    if (FAILED(hr))
    {
        delete pQueue;
        return hr;
    }
    pQueue->iWidth = iWidth;
    pQueue->iHeight = iHeight;
    pQueue->iMaxTextureSize = gl::MaxTextureSize(pQueue->pContext);
    g_pNewest = pQueue;
    *ppQueue = pQueue;
    return S_OK;
}

void Destroy(RenderQueue* pQueue)
{
    gl::DestroyContext(pQueue->pContext);
    if (g_pNewest == pQueue)
        g_pNewest = nullptr;
    delete pQueue;
}

void Finish(RenderQueue* /*pQueue*/) {}

RenderQueue* Newest()
{
    return g_pNewest;
}

void BackBufferSize(RenderQueue* pQueue, int* pWidth, int* pHeight)
{
    *pWidth = pQueue->iWidth;
    *pHeight = pQueue->iHeight;
}

void WindowSize(RenderQueue* pQueue, int* pWidth, int* pHeight)
{
    gl::WindowSize(pQueue->pContext, pWidth, pHeight);
}

void Clear(RenderQueue* pQueue, DWORD dwCount, const D3DRECT* pRects, DWORD dwFlags,
           D3DCOLOR dwColour, float fZ)
{
    gl::Clear(pQueue->pContext, dwCount, pRects, dwFlags, dwColour, fZ);
}

void Upload(RenderQueue* pQueue, unsigned uName, const BYTE* pBytes, UINT iLength)
{
    gl::Upload(pQueue->pContext, uName, pBytes, iLength);
}

void Draw(RenderQueue* pQueue, const gl::DrawCall& call)
{
    gl::Draw(pQueue->pContext, call);
}

void Present(RenderQueue* pQueue, bool bShow, int iWidth, int iHeight)
{
    if (bShow)
        gl::Present(pQueue->pContext, iWidth, iHeight);
}

bool ReadBack(RenderQueue* pQueue, DWORD* pPixels, int nWidth, int nHeight)
{
    return gl::ReadBack(pQueue->pContext, pPixels, nWidth, nHeight);
}

unsigned CreateBuffer(RenderQueue* pQueue, UINT iLength, bool bIndices)
{
    return gl::CreateBuffer(pQueue->pContext, iLength, bIndices);
}

void DestroyBuffer(RenderQueue* pQueue, unsigned uName)
{
    gl::DestroyBuffer(pQueue->pContext, uName);
}

unsigned CreateTexture(RenderQueue* pQueue, const BYTE* pRgba, int iWidth, int iHeight)
{
    return gl::CreateTexture(pQueue->pContext, pRgba, iWidth, iHeight);
}

void DestroyTexture(RenderQueue* pQueue, unsigned uName)
{
    gl::DestroyTexture(pQueue->pContext, uName);
}

int MaxTextureSize(RenderQueue* pQueue)
{
    return pQueue->iMaxTextureSize;
}

GlFontAtlas* AtlasFor(RenderQueue* pQueue, const FontFace* pFace, const BYTE* pCoverage, int iWidth,
                      int iHeight)
{
    return gl::AtlasFor(pQueue->pContext, pFace, pCoverage, iWidth, iHeight);
}

void DrawText(RenderQueue* pQueue, GlFontAtlas* pAtlas, const gl::TextQuad* pQuads, int iCount,
              D3DCOLOR dwColour)
{
    gl::DrawText(pQueue->pContext, pAtlas, pQuads, iCount, dwColour);
}

} // namespace queue
