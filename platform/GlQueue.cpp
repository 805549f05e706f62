// The device's render thread. The GL context is current on a thread of its
// own, so the driver's work for a frame (vertex processing, triangle setup,
// waiting for the rasteriser, the copy to the window) is not the program's.
//
// The program's thread records commands into one of three fixed packets; the
// render thread executes the others in the order they were handed over.
// Present hands over the packet it ends and waits only while two are already
// waiting or running, so the program is at most two frames ahead, as a device
// that queues frames would be, and the render thread never waits for the
// program while a frame is ready. A call that must answer (a new name, the
// pixels) is recorded last and handed over with the rest, and the program
// waits until the render thread has run it.
//
// Buffer bytes the program wrote since the last upload are copied into the
// packet when a draw uses them, so the render thread never reads memory the
// program may be writing. Every packet is allocated when the device is made;
// a frame allocates nothing.

#include <pthread.h>
#include <SDL.h>
#include <SDL_image.h>

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>
#include <vector>

#include "platform/Internal.h"

namespace
{

// Room for the first frame's uploads of every static buffer; a bigger upload
// is made while the program waits instead.
constexpr std::size_t kPacketBytes = std::size_t(1) << 20;
constexpr std::size_t kAlign = alignof(std::max_align_t);

constexpr std::size_t Aligned(std::size_t n)
{
    return (n + kAlign - 1) & ~(kAlign - 1);
}

enum class Kind : std::uint32_t
{
    Clear,
    Upload,
    Draw,
    Text,
    Present,
    DestroyBuffer,
    DestroyTexture,
    Call,
};

struct Header
{
    Kind eKind;
    std::uint32_t iBytes; // the header and its payload, aligned
};

struct ClearCommand
{
    DWORD dwCount; // rectangles following
    DWORD dwFlags;
    D3DCOLOR dwColour;
    float fZ;
};

struct UploadCommand
{
    unsigned uName;
    UINT iLength; // bytes following
};

struct TextCommand
{
    GlFontAtlas* pAtlas;
    int iCount; // quads following
    D3DCOLOR dwColour;
};

struct PresentCommand
{
    int iWidth;
    int iHeight;
};

struct NameCommand
{
    unsigned uName;
};

using CallFunction = void (*)(GlContext* pGl, void* pArgument);

struct CallCommand
{
    CallFunction pfnCall;
    void* pArgument;
};

struct Packet
{
    std::unique_ptr<std::byte[]> pBytes;
    std::size_t iUsed = 0;
};

template <typename T> T* PayloadAs(Header* pHeader)
{
    return reinterpret_cast<T*>(reinterpret_cast<std::byte*>(pHeader) + Aligned(sizeof(Header)));
}

// What follows a command of variable length: rectangles, bytes or quads.
template <typename Tail, typename T> Tail* TailOf(T* pCommand)
{
    return reinterpret_cast<Tail*>(reinterpret_cast<std::byte*>(pCommand) + Aligned(sizeof(T)));
}

} // namespace

struct GlDevice
{
    GlContext* pContext = nullptr;
    HWND hProgramWindow = nullptr;
    int iWidth = 0;
    int iHeight = 0;
    int iMaxTextureSize = 0;

    // Packets are used in turn: iSubmitted handed over, oldest at iFirst, and
    // then the one recording, iRecording == (iFirst + iSubmitted) % kPackets.
    // The render thread advances iFirst as it finishes one; iRecording is the
    // program thread's alone.
    static constexpr int kPackets = 3;
    Packet aPackets[kPackets];
    int iRecording = 0;
    int iFirst = 0;     // guarded by the mutex
    int iSubmitted = 0; // guarded by the mutex

    std::mutex mutex;
    std::condition_variable changed;
    bool bQuit = false;
    std::thread thread;

    // W·V·P as of the device's transform generation, so a draw multiplies
    // only after a SetTransform.
    unsigned iProductGeneration = ~0u;
    Matrix4 matProduct;
};

namespace
{

GlDevice* g_pNewest = nullptr; // the device the pixel seams read

void Execute(GlContext* pGl, Packet& packet)
{
    std::size_t iAt = 0;
    while (iAt < packet.iUsed)
    {
        auto* pHeader = reinterpret_cast<Header*>(packet.pBytes.get() + iAt);
        iAt += pHeader->iBytes;
        switch (pHeader->eKind)
        {
        case Kind::Clear: {
            auto* p = PayloadAs<ClearCommand>(pHeader);
            gl::run::Clear(pGl, p->dwCount, p->dwCount != 0 ? TailOf<D3DRECT>(p) : nullptr,
                           p->dwFlags, p->dwColour, p->fZ);
            break;
        }
        case Kind::Upload: {
            auto* p = PayloadAs<UploadCommand>(pHeader);
            gl::run::Upload(pGl, p->uName, TailOf<BYTE>(p), p->iLength);
            break;
        }
        case Kind::Draw:
            gl::run::Draw(pGl, *PayloadAs<gl::run::DrawCall>(pHeader));
            break;
        case Kind::Text: {
            auto* p = PayloadAs<TextCommand>(pHeader);
            gl::run::DrawText(pGl, p->pAtlas, TailOf<gl::TextQuad>(p), p->iCount, p->dwColour);
            break;
        }
        case Kind::Present: {
            auto* p = PayloadAs<PresentCommand>(pHeader);
            gl::run::Present(pGl, p->iWidth, p->iHeight);
            break;
        }
        case Kind::DestroyBuffer:
            gl::run::DestroyBuffer(pGl, PayloadAs<NameCommand>(pHeader)->uName);
            break;
        case Kind::DestroyTexture:
            gl::run::DestroyTexture(pGl, PayloadAs<NameCommand>(pHeader)->uName);
            break;
        case Kind::Call: {
            auto* p = PayloadAs<CallCommand>(pHeader);
            p->pfnCall(pGl, p->pArgument);
            break;
        }
        }
    }
}

void RenderThread(GlDevice* pDevice)
{
    // Named so profilers and the frame-rate benchmark can tell its time apart.
    pthread_setname_np(pthread_self(), "skerry-render");
    gl::run::MakeCurrent(pDevice->pContext);
    for (;;)
    {
        Packet* pPacket = nullptr;
        {
            std::unique_lock<std::mutex> lock(pDevice->mutex);
            pDevice->changed.wait(lock, [&] { return pDevice->iSubmitted > 0 || pDevice->bQuit; });
            if (pDevice->iSubmitted == 0)
                break;
            pPacket = &pDevice->aPackets[pDevice->iFirst];
        }
        Execute(pDevice->pContext, *pPacket);
        pPacket->iUsed = 0;
        {
            std::lock_guard<std::mutex> lock(pDevice->mutex);
            pDevice->iFirst = (pDevice->iFirst + 1) % GlDevice::kPackets;
            --pDevice->iSubmitted;
        }
        pDevice->changed.notify_all();
    }
    gl::run::ReleaseCurrent(pDevice->pContext);
    // SDL keeps the current context per thread; a thread SDL did not start
    // frees that itself.
    SDL_TLSCleanup();
}

Packet& Recording(GlDevice* pDevice)
{
    return pDevice->aPackets[pDevice->iRecording];
}

// Hands the recorded packet to the render thread, first waiting while two are
// waiting or running; recording goes on in the one left free.
void Submit(GlDevice* pDevice)
{
    if (Recording(pDevice).iUsed == 0)
        return;
    {
        std::unique_lock<std::mutex> lock(pDevice->mutex);
        pDevice->changed.wait(lock, [&] { return pDevice->iSubmitted < GlDevice::kPackets - 1; });
        ++pDevice->iSubmitted;
    }
    pDevice->changed.notify_all();
    pDevice->iRecording = (pDevice->iRecording + 1) % GlDevice::kPackets;
}

// Returns when the render thread has executed everything recorded.
void Finish(GlDevice* pDevice)
{
    Submit(pDevice);
    std::unique_lock<std::mutex> lock(pDevice->mutex);
    pDevice->changed.wait(lock, [&] { return pDevice->iSubmitted == 0; });
}

// Room for a command with iBytes of payload, or null if no packet holds it.
void* Record(GlDevice* pDevice, Kind eKind, std::size_t iBytes)
{
    const std::size_t iTotal = Aligned(sizeof(Header)) + Aligned(iBytes);
    if (iTotal > kPacketBytes)
        return nullptr;
    if (Recording(pDevice).iUsed + iTotal > kPacketBytes)
        Submit(pDevice);
    Packet& packet = Recording(pDevice);
    auto* pHeader = reinterpret_cast<Header*>(packet.pBytes.get() + packet.iUsed);
    pHeader->eKind = eKind;
    pHeader->iBytes = static_cast<std::uint32_t>(iTotal);
    packet.iUsed += iTotal;
    return reinterpret_cast<std::byte*>(pHeader) + Aligned(sizeof(Header));
}

template <typename T> T* RecordAs(GlDevice* pDevice, Kind eKind, std::size_t iTailBytes = 0)
{
    void* p = Record(pDevice, eKind, Aligned(sizeof(T)) + iTailBytes);
    return p != nullptr ? new (p) T() : nullptr;
}

// Runs work(context) on the render thread after everything recorded and
// returns its result. The program's thread waits meanwhile, so work may refer
// to the caller's locals.
template <typename Work> auto RunOnRenderThread(GlDevice* pDevice, Work work)
{
    using Result = decltype(work(static_cast<GlContext*>(nullptr)));
    struct Job
    {
        Work* pWork;
        Result result;
    } job{&work, Result{}};
    CallCommand* p = RecordAs<CallCommand>(pDevice, Kind::Call);
    p->pfnCall = [](GlContext* pGl, void* pArgument) {
        auto& j = *static_cast<Job*>(pArgument);
        j.result = (*j.pWork)(pGl);
    };
    p->pArgument = &job;
    Finish(pDevice);
    return job.result;
}

void RecordUpload(GlDevice* pDevice, BufferData& data)
{
    if (!data.bDirty)
        return;
    data.bDirty = false;
    if (auto* p = RecordAs<UploadCommand>(pDevice, Kind::Upload, data.iLength))
    {
        p->uName = data.uGlName;
        p->iLength = data.iLength;
        std::memcpy(TailOf<BYTE>(p), data.pBytes, data.iLength);
        return;
    }
    // Too big for a packet: the render thread reads the program's bytes while
    // the program waits, so nothing writes them meanwhile.
    RunOnRenderThread(pDevice, [&](GlContext* pGl) {
        gl::run::Upload(pGl, data.uGlName, data.pBytes, data.iLength);
        return true;
    });
}

} // namespace

namespace gl
{

HRESULT CreateDevice(IDirect3DDevice8::State* pState, SDL_Window* pWindow, GlDevice** ppGl)
{
    *ppGl = nullptr;
    auto* pDevice = new (std::nothrow) GlDevice();
    if (pDevice == nullptr)
        return E_OUTOFMEMORY;
    for (Packet& packet : pDevice->aPackets)
    {
        packet.pBytes.reset(new (std::nothrow) std::byte[kPacketBytes]);
        if (!packet.pBytes)
        {
            delete pDevice;
            return E_OUTOFMEMORY;
        }
    }
    HRESULT hr = gl::run::CreateContext(pState, pWindow, &pDevice->pContext);
    if (FAILED(hr))
    {
        delete pDevice;
        return hr;
    }
    pDevice->hProgramWindow = pState->hWindow;
    pDevice->iWidth = pState->iWidth;
    pDevice->iHeight = pState->iHeight;
    pDevice->iMaxTextureSize = gl::run::MaxTextureSize(pDevice->pContext);
    // A context is current on one thread at a time: from here on, the render thread's.
    gl::run::ReleaseCurrent(pDevice->pContext);
    try
    {
        pDevice->thread = std::thread(RenderThread, pDevice);
    }
    catch (const std::system_error&)
    {
        gl::run::DestroyContext(pDevice->pContext);
        delete pDevice;
        return E_OUTOFMEMORY;
    }
    g_pNewest = pDevice;
    *ppGl = pDevice;
    return S_OK;
}

void DestroyDevice(GlDevice* pDevice)
{
    Finish(pDevice);
    {
        std::lock_guard<std::mutex> lock(pDevice->mutex);
        pDevice->bQuit = true;
    }
    pDevice->changed.notify_all();
    pDevice->thread.join();
    gl::run::DestroyContext(pDevice->pContext);
    if (g_pNewest == pDevice)
        g_pNewest = nullptr;
    delete pDevice;
}

void Clear(GlDevice* pDevice, DWORD dwCount, const D3DRECT* pRects, DWORD dwFlags,
           D3DCOLOR dwColour, float fZ)
{
    // Rectangles in runs that fit a packet, each run a clear of its own.
    constexpr DWORD kRun = 4096;
    DWORD iDone = 0;
    do
    {
        const DWORD iRun = dwCount - iDone < kRun ? dwCount - iDone : kRun;
        auto* p = RecordAs<ClearCommand>(pDevice, Kind::Clear, iRun * sizeof(D3DRECT));
        p->dwCount = iRun;
        p->dwFlags = dwFlags;
        p->dwColour = dwColour;
        p->fZ = fZ;
        if (iRun != 0)
            std::memcpy(TailOf<D3DRECT>(p), pRects + iDone, iRun * sizeof(D3DRECT));
        iDone += iRun;
    } while (iDone < dwCount);
}

void Present(GlDevice* pDevice, HWND hWindow)
{
    if (!(hWindow == pDevice->hProgramWindow && pDevice->hProgramWindow != nullptr &&
          platform::IsWindowDestroyed(hWindow)))
    {
        auto* p = RecordAs<PresentCommand>(pDevice, Kind::Present);
        SDL_GL_GetDrawableSize(gl::run::WindowOf(pDevice->pContext), &p->iWidth, &p->iHeight);
    }
    Submit(pDevice);
}

void Draw(GlDevice* pDevice, const IDirect3DDevice8::State& device, D3DPRIMITIVETYPE eType,
          UINT iFirst, UINT iCount, bool bIndexed)
{
    RecordUpload(pDevice, device.pStream->pState->data);
    if (bIndexed)
        RecordUpload(pDevice, device.pIndices->pState->data);
    auto* p = RecordAs<gl::run::DrawCall>(pDevice, Kind::Draw);
    if (pDevice->iProductGeneration != device.iTransformGeneration)
    {
        pDevice->iProductGeneration = device.iTransformGeneration;
        pDevice->matProduct = device.matWorld * device.matView * device.matProjection;
    }
    p->matWorldViewProjection = pDevice->matProduct;
    p->eType = eType;
    p->iFirst = iFirst;
    p->iCount = iCount;
    p->bIndexed = bIndexed;
    p->uVertexBuffer = device.pStream->pState->data.uGlName;
    p->uIndexBuffer = bIndexed ? device.pIndices->pState->data.uGlName : 0;
    p->uTexture = device.pTexture != nullptr ? device.pTexture->pState->uGlName : 0;
    p->dwFVF = device.dwFVF;
    p->iStride = device.iStride;
    p->iBaseVertex = device.iBaseVertex;
    p->dwZEnable = device.dwZEnable;
    p->dwFillMode = device.dwFillMode;
    p->dwCullMode = device.dwCullMode;
    p->dwLighting = device.dwLighting;
    p->dwColourOp = device.dwColourOp;
    p->dwColourArg1 = device.dwColourArg1;
    p->dwColourArg2 = device.dwColourArg2;
}

bool ReadBack(GlDevice* pDevice, DWORD* pPixels, int nWidth, int nHeight)
{
    return RunOnRenderThread(
        pDevice, [&](GlContext* pGl) { return gl::run::ReadBack(pGl, pPixels, nWidth, nHeight); });
}

unsigned CreateBuffer(GlDevice* pDevice, UINT iLength)
{
    return RunOnRenderThread(pDevice,
                             [&](GlContext* pGl) { return gl::run::CreateBuffer(pGl, iLength); });
}

void DestroyBuffer(GlDevice* pDevice, unsigned uName)
{
    RecordAs<NameCommand>(pDevice, Kind::DestroyBuffer)->uName = uName;
}

unsigned CreateTexture(GlDevice* pDevice, const BYTE* pRgba, int iWidth, int iHeight)
{
    return RunOnRenderThread(pDevice, [&](GlContext* pGl) {
        return gl::run::CreateTexture(pGl, pRgba, iWidth, iHeight);
    });
}

void DestroyTexture(GlDevice* pDevice, unsigned uName)
{
    RecordAs<NameCommand>(pDevice, Kind::DestroyTexture)->uName = uName;
}

int MaxTextureSize(GlDevice* pDevice)
{
    return pDevice->iMaxTextureSize;
}

GlFontAtlas* AtlasFor(GlDevice* pDevice, const FontFace* pFace, const BYTE* pCoverage, int iWidth,
                      int iHeight)
{
    // The frame-rate text makes its font every frame: the atlas it finds
    // must not wait for the render thread.
    if (GlFontAtlas* pAtlas = gl::run::FindAtlas(pDevice->pContext, pFace))
        return pAtlas;
    return RunOnRenderThread(pDevice, [&](GlContext* pGl) {
        return gl::run::AtlasFor(pGl, pFace, pCoverage, iWidth, iHeight);
    });
}

void DrawText(GlDevice* pDevice, GlFontAtlas* pAtlas, const TextQuad* pQuads, int iCount,
              D3DCOLOR dwColour)
{
    if (iCount <= 0)
        return;
    auto* p = RecordAs<TextCommand>(pDevice, Kind::Text,
                                    static_cast<std::size_t>(iCount) * sizeof(TextQuad));
    if (p == nullptr)
        return;
    p->pAtlas = pAtlas;
    p->iCount = iCount;
    p->dwColour = dwColour;
    std::memcpy(TailOf<TextQuad>(p), pQuads, static_cast<std::size_t>(iCount) * sizeof(TextQuad));
}

} // namespace gl

namespace seams
{

void FinishRendering()
{
    if (g_pNewest != nullptr)
        Finish(g_pNewest);
}

bool ReadBackBuffer(DWORD* pPixels, int nWidth, int nHeight)
{
    return g_pNewest != nullptr && gl::ReadBack(g_pNewest, pPixels, nWidth, nHeight);
}

bool BackBufferSize(int* pWidth, int* pHeight)
{
    if (g_pNewest == nullptr || pWidth == nullptr || pHeight == nullptr)
        return false;
    *pWidth = g_pNewest->iWidth;
    *pHeight = g_pNewest->iHeight;
    return true;
}

bool SaveBackBufferPng(const char* szPath)
{
    int iWidth = 0, iHeight = 0;
    if (szPath == nullptr || !BackBufferSize(&iWidth, &iHeight))
        return false;
    std::vector<DWORD> pixels(static_cast<std::size_t>(iWidth) * static_cast<std::size_t>(iHeight));
    if (!ReadBackBuffer(pixels.data(), iWidth, iHeight))
        return false;
    SDL_Surface* pSurface = SDL_CreateRGBSurfaceWithFormatFrom(
        pixels.data(), iWidth, iHeight, 32, iWidth * 4, SDL_PIXELFORMAT_ARGB8888);
    if (pSurface == nullptr)
        return false;
    bool bOk = IMG_SavePNG(pSurface, szPath) == 0;
    SDL_FreeSurface(pSurface);
    return bOk;
}

} // namespace seams
