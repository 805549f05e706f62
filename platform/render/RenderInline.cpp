// The device's queue in the browser, where no render thread can hold the
// context: every call runs the GL side at once on the program's thread, with
// the same upload rule and draw record as the desktop's queue (DrawCalls.h).
//
// WebGL2 has no polygon mode, so a draw in wireframe fill mode becomes a line
// list of its triangles' edges, made once for each index buffer's contents
// and range and kept until the buffer is rewritten or destroyed. The draw
// keeps every other state it was recorded with, so the fill mode reaches it
// as on the desktop.

#include <cstring>
#include <new>
#include <vector>

#include "platform/DrawCalls.h"
#include "platform/LineLists.h"
#include "platform/RenderQueue.h"
#include "platform/web/Page.h"
#include "platform/Window.h"

namespace
{

// The edges of one draw's triangles. uSource is the index buffer they came
// from, 0 for consecutive vertices.
struct LineList
{
    unsigned uSource = 0;
    unsigned iSourceUploads = 0; // the source's contents the edges were made from
    D3DPRIMITIVETYPE eType = D3DPT_TRIANGLELIST;
    UINT iFirst = 0;
    UINT iCount = 0;
    unsigned uName = 0;
    UINT iIndices = 0;
};

constexpr int kMaxLineLists = 32;

} // namespace

struct RenderQueue
{
    GlContext* pContext = nullptr;
    HWND hProgramWindow = nullptr;
    int iWidth = 0;
    int iHeight = 0;
    int iMaxTextureSize = 0;
    drawcalls::ProductCache product;

    LineList aLineLists[kMaxLineLists];
    int iNextLineList = 0; // the slot a new list takes when none is free
    std::vector<WORD> lineScratch;
};

namespace
{

RenderQueue* g_pNewest = nullptr;
int g_iLineListsMade = 0;

void Upload(RenderQueue* pQueue, BufferData& data)
{
    if (!drawcalls::TakeChangedBytes(data))
        return;
    gl::Upload(pQueue->pContext, data.uGlName, data.pBytes, data.iLength);
}

void Forget(RenderQueue* pQueue, LineList& list)
{
    if (list.uName != 0)
        gl::DestroyBuffer(pQueue->pContext, list.uName);
    list = LineList{};
}

// The line list of a draw, made when none is kept for its indices' current
// contents and range. The contents are told by the uploads that changed them:
// the water unlocks its indices every frame only to read them, which must not
// remake their lines.
const LineList& LinesOf(RenderQueue* pQueue, const gl::DrawCall& call, const BufferData* pIndices)
{
    const unsigned uSource = pIndices != nullptr ? pIndices->uGlName : 0;
    const unsigned iUploads = pIndices != nullptr ? pIndices->iUploads : 0;
    LineList* pFree = nullptr;
    for (LineList& list : pQueue->aLineLists)
    {
        if (list.uName != 0 && list.uSource == uSource && list.eType == call.eType &&
            list.iFirst == call.iFirst && list.iCount == call.iCount)
        {
            if (list.iSourceUploads == iUploads)
                return list;
            pFree = &list; // the same range of rewritten indices: made again in place
            break;
        }
        if (list.uName == 0 && pFree == nullptr)
            pFree = &list;
    }
    if (pFree == nullptr)
    {
        pFree = &pQueue->aLineLists[pQueue->iNextLineList];
        pQueue->iNextLineList = (pQueue->iNextLineList + 1) % kMaxLineLists;
    }
    LineList& list = *pFree;
    const UINT iIndices = LineIndexCount(call.eType, call.iCount);
    if (list.uName == 0 || list.iIndices < iIndices)
    {
        Forget(pQueue, list);
        list.uName = gl::CreateBuffer(pQueue->pContext, iIndices * sizeof(WORD), true);
    }
    pQueue->lineScratch.resize(iIndices);
    const WORD* pFrom = pIndices != nullptr
                            ? reinterpret_cast<const WORD*>(pIndices->pBytes) + call.iFirst
                            : nullptr;
    WriteTriangleEdges(call.eType, pFrom, call.iFirst, call.iCount, pQueue->lineScratch.data());
    gl::Upload(pQueue->pContext, list.uName,
               reinterpret_cast<const BYTE*>(pQueue->lineScratch.data()), iIndices * sizeof(WORD));
    ++g_iLineListsMade;
    list.uSource = uSource;
    list.iSourceUploads = iUploads;
    list.eType = call.eType;
    list.iFirst = call.iFirst;
    list.iCount = call.iCount;
    list.iIndices = iIndices;
    return list;
}

} // namespace

namespace queue
{

HRESULT Create(IDirect3DDevice8::State* pDevice, SDL_Window* pWindow, RenderQueue** ppQueue)
{
    *ppQueue = nullptr;
    auto* pQueue = new (std::nothrow) RenderQueue();
    if (pQueue == nullptr)
        return E_OUTOFMEMORY;
    HRESULT hr = gl::CreateContext(pDevice->eBackend, pWindow, pDevice->iWidth, pDevice->iHeight,
                                   &pQueue->pContext);
    if (FAILED(hr))
    {
        delete pQueue;
        return hr;
    }
    pQueue->hProgramWindow = pDevice->hWindow;
    pQueue->iWidth = pDevice->iWidth;
    pQueue->iHeight = pDevice->iHeight;
    pQueue->iMaxTextureSize = gl::MaxTextureSize(pQueue->pContext);
    g_pNewest = pQueue;
    *ppQueue = pQueue;
    return S_OK;
}

void Destroy(RenderQueue* pQueue)
{
    for (LineList& list : pQueue->aLineLists)
        Forget(pQueue, list);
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

void Clear(RenderQueue* pQueue, DWORD dwCount, const D3DRECT* pRects, DWORD dwFlags,
           D3DCOLOR dwColour, float fZ)
{
    gl::Clear(pQueue->pContext, dwCount, pRects, dwFlags, dwColour, fZ);
}

void Draw(RenderQueue* pQueue, const IDirect3DDevice8::State& device, D3DPRIMITIVETYPE eType,
          UINT iFirst, UINT iCount, bool bIndexed)
{
    Upload(pQueue, device.pStream->pState->data);
    if (bIndexed)
        Upload(pQueue, device.pIndices->pState->data);
    gl::DrawCall call;
    drawcalls::Fill(&call, device, eType, iFirst, iCount, bIndexed, &pQueue->product);
    if (call.states.dwFillMode == D3DFILL_WIREFRAME)
    {
        const LineList& lines =
            LinesOf(pQueue, call, bIndexed ? &device.pIndices->pState->data : nullptr);
        // The edges name vertices as the draw did: through the base vertex
        // when indexed, from the stream's start when not.
        call.iBaseVertex = bIndexed ? call.iBaseVertex : 0;
        call.eType = D3DPT_LINELIST;
        call.bIndexed = true;
        call.uIndexBuffer = lines.uName;
        call.iFirst = 0;
        call.iCount = lines.iIndices;
    }
    gl::Draw(pQueue->pContext, call);
}

void Present(RenderQueue* pQueue, HWND hWindow)
{
    int iWidth = 0, iHeight = 0;
    // A destroyed window shows nothing more.
    if (platform::IsWindowDestroyed(hWindow) || !platform::ClientSizeOf(hWindow, &iWidth, &iHeight))
        return;
    gl::Present(pQueue->pContext, iWidth, iHeight);
    page::FramePresented();
}

bool ReadBack(RenderQueue* pQueue, DWORD* pPixels, int nWidth, int nHeight)
{
    return gl::ReadBack(pQueue->pContext, pPixels, nWidth, nHeight);
}

unsigned CreateBuffer(RenderQueue* pQueue, UINT iLength, bool bIndices)
{
    // A name used again is a new buffer: DestroyBuffer forgot the old one's lines.
    return gl::CreateBuffer(pQueue->pContext, iLength, bIndices);
}

void DestroyBuffer(RenderQueue* pQueue, unsigned uName)
{
    for (LineList& list : pQueue->aLineLists)
        if (list.uName != 0 && list.uSource == uName)
            Forget(pQueue, list);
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

namespace page
{

int LineListsMade()
{
    return g_iLineListsMade;
}

} // namespace page
