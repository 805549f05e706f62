// The device's command queue: the recorder both executors share (see
// Executor.h). Every call records its command into the packet recording and
// returns; Present ends the packet and hands it over. A call that must
// answer (a new name, the pixels) is recorded last and handed over with the
// rest, and the program waits until the executor has run it.
//
// Buffer bytes the program wrote since the last upload are copied into the
// packet when a draw uses them, so the GL side never reads memory the
// program may be writing. Every packet is allocated when the device is made;
// a frame allocates nothing.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <new>
#include <type_traits>

#include "platform/render/Executor.h"
#include "platform/render/RenderQueue.h"

namespace platform::render
{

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
    Resize,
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
    gl::GlFontAtlas* pAtlas;
    int iCount; // quads following
    D3DCOLOR dwColour;
};

// Resize: the new back buffer.
struct SizeCommand
{
    int iWidth;
    int iHeight;
};

struct NameCommand
{
    unsigned uName;
};

using CallFunction = void (*)(gl::GlContext* pGl, void* pArgument);

// pfnEcho, where set, is what every other context does of the call, after
// the context that runs it (it may read the call's result).
struct CallCommand
{
    CallFunction pfnCall;
    CallFunction pfnEcho;
    void* pArgument;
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

namespace
{

RenderQueue* g_pNewest = nullptr;

template <typename Visit> void ForEachCommand(const Packet& packet, Visit visit)
{
    for (std::size_t iAt = 0; iAt < packet.iUsed;)
    {
        auto* pHeader = reinterpret_cast<Header*>(packet.pBytes.get() + iAt);
        iAt += pHeader->iBytes;
        visit(pHeader);
    }
}

// Buffers are the objects the program rewrites while frames are in flight,
// so each context draws from a copy of its own (gl::CreateBuffer): every
// upload reaches every copy, each through its own context, before that
// context's next draw; so does a new size of the back buffer. These are the
// commands every context runs, whichever runs the frame; false for others.
bool RunOnEveryContext(gl::GlContext* pGl, Header* pHeader)
{
    switch (pHeader->eKind)
    {
    case Kind::Upload: {
        auto* p = PayloadAs<UploadCommand>(pHeader);
        gl::Upload(pGl, p->uName, TailOf<BYTE>(p), p->iLength);
        return true;
    }
    case Kind::Resize: {
        auto* p = PayloadAs<SizeCommand>(pHeader);
        gl::ResizeBackBuffer(pGl, p->iWidth, p->iHeight);
        return true;
    }
    case Kind::DestroyBuffer:
        gl::DestroyBuffer(pGl, PayloadAs<NameCommand>(pHeader)->uName);
        return true;
    default:
        return false;
    }
}

} // namespace

void Execute(gl::GlContext* pGl, const Packet& packet)
{
    ForEachCommand(packet, [pGl](Header* pHeader) {
        if (RunOnEveryContext(pGl, pHeader))
            return;
        switch (pHeader->eKind)
        {
        case Kind::Clear: {
            auto* p = PayloadAs<ClearCommand>(pHeader);
            gl::Clear(pGl, p->dwCount, p->dwCount != 0 ? TailOf<D3DRECT>(p) : nullptr, p->dwFlags,
                      p->dwColour, p->fZ);
            break;
        }
        case Kind::Draw:
            gl::Draw(pGl, *PayloadAs<gl::DrawCall>(pHeader));
            break;
        case Kind::Text: {
            auto* p = PayloadAs<TextCommand>(pHeader);
            gl::DrawText(pGl, p->pAtlas, TailOf<gl::TextQuad>(p), p->iCount, p->dwColour);
            break;
        }
        case Kind::DestroyTexture:
            gl::DestroyTexture(pGl, PayloadAs<NameCommand>(pHeader)->uName);
            break;
        case Kind::Call: {
            auto* p = PayloadAs<CallCommand>(pHeader);
            p->pfnCall(pGl, p->pArgument);
            break;
        }
        default:
            break;
        }
    });
}

// Textures are one object for every context, made while all are idle; an
// echoed destroy only clears what the context's state cache remembers of one.
void Echo(gl::GlContext* pGl, const Packet& packet)
{
    ForEachCommand(packet, [pGl](Header* pHeader) {
        if (RunOnEveryContext(pGl, pHeader))
            return;
        if (pHeader->eKind == Kind::DestroyTexture)
            gl::ForgetTexture(pGl, PayloadAs<NameCommand>(pHeader)->uName);
        if (pHeader->eKind == Kind::Call)
        {
            auto* p = PayloadAs<CallCommand>(pHeader);
            if (p->pfnEcho != nullptr)
                p->pfnEcho(pGl, p->pArgument);
        }
    });
}

namespace
{

Packet& Recording(RenderQueue* pQueue)
{
    return pQueue->aPackets[pQueue->iRecording];
}

// Hands the recorded packet to the executor; recording goes on in the one
// it leaves free.
void Submit(RenderQueue* pQueue)
{
    const Packet& packet = Recording(pQueue);
    if (packet.iUsed != 0 || packet.bPresents)
        executor::Submit(pQueue);
}

// Returns when the executor has run everything recorded.
void WaitUntilIdle(RenderQueue* pQueue)
{
    Submit(pQueue);
    executor::WaitUntilIdle(pQueue);
}

// Room for a command with iBytes of payload, or null if no packet holds it.
void* Record(RenderQueue* pQueue, Kind eKind, std::size_t iBytes)
{
    const std::size_t iTotal = Aligned(sizeof(Header)) + Aligned(iBytes);
    if (iTotal > kPacketBytes)
        return nullptr;
    if (Recording(pQueue).iUsed + iTotal > kPacketBytes)
        Submit(pQueue);
    Packet& packet = Recording(pQueue);
    auto* pHeader = reinterpret_cast<Header*>(packet.pBytes.get() + packet.iUsed);
    pHeader->eKind = eKind;
    pHeader->iBytes = static_cast<std::uint32_t>(iTotal);
    packet.iUsed += iTotal;
    return reinterpret_cast<std::byte*>(pHeader) + Aligned(sizeof(Header));
}

template <typename T> T* RecordAs(RenderQueue* pQueue, Kind eKind, std::size_t iTailBytes = 0)
{
    void* p = Record(pQueue, eKind, Aligned(sizeof(T)) + iTailBytes);
    return p != nullptr ? new (p) T() : nullptr;
}

// Runs work(context) on the GL side after everything recorded and returns
// its result; then, on every other context, echo(context, result). The
// program's thread waits until all have run, so both may refer to the
// caller's locals.
template <typename Work, typename EchoWork>
auto RunOnEach(RenderQueue* pQueue, Work work, EchoWork echo)
{
    using Result = decltype(work(static_cast<gl::GlContext*>(nullptr)));
    struct Job
    {
        Work* pWork;
        EchoWork* pEcho;
        Result result;
    } job{&work, &echo, Result{}};
    CallCommand* p = RecordAs<CallCommand>(pQueue, Kind::Call);
    p->pfnCall = [](gl::GlContext* pGl, void* pArgument) {
        auto& j = *static_cast<Job*>(pArgument);
        j.result = (*j.pWork)(pGl);
    };
    p->pfnEcho = nullptr;
    if constexpr (!std::is_same_v<EchoWork, std::nullptr_t>)
    {
        p->pfnEcho = [](gl::GlContext* pGl, void* pArgument) {
            auto& j = *static_cast<Job*>(pArgument);
            (*j.pEcho)(pGl, j.result);
        };
        Recording(pQueue).bEchoWaits = true;
    }
    p->pArgument = &job;
    WaitUntilIdle(pQueue);
    return job.result;
}

// The same, on the one context whose turn it is.
template <typename Work> auto RunAndWait(RenderQueue* pQueue, Work work)
{
    return RunOnEach(pQueue, work, nullptr);
}

} // namespace

HRESULT Create(platform::Backend eBackend, NativeSurface* pSurface, int iWidth, int iHeight,
               bool bVsync, RenderQueue** ppQueue)
{
    *ppQueue = nullptr;
    auto* pQueue = new (std::nothrow) RenderQueue();
    if (pQueue == nullptr)
        return E_OUTOFMEMORY;
    for (int i = 0; i < executor::PacketsWanted(); ++i)
    {
        Packet& packet = pQueue->aPackets[i];
        packet.pBytes.reset(new (std::nothrow) std::byte[kPacketBytes]);
        if (!packet.pBytes)
        {
            delete pQueue;
            return E_OUTOFMEMORY;
        }
    }
    HRESULT hr = gl::CreateContext(eBackend, pSurface, iWidth, iHeight, bVsync, &pQueue->pContext);
    if (FAILED(hr))
    {
        delete pQueue;
        return hr;
    }
    pQueue->iMaxTextureSize = gl::MaxTextureSize(pQueue->pContext);
    pQueue->iWindowDepthBits = gl::WindowDepthBits(pQueue->pContext);
    if (!executor::Start(pQueue))
    {
        gl::DestroyContext(pQueue->pContext);
        delete pQueue;
        return E_OUTOFMEMORY;
    }
    g_pNewest = pQueue;
    *ppQueue = pQueue;
    return S_OK;
}

void Destroy(RenderQueue* pQueue)
{
    WaitUntilIdle(pQueue);
    executor::Stop(pQueue);
    gl::DestroyContext(pQueue->pContext);
    if (g_pNewest == pQueue)
        g_pNewest = nullptr;
    delete pQueue;
}

void Finish(RenderQueue* pQueue)
{
    WaitUntilIdle(pQueue);
}

std::uint64_t FramesShown(RenderQueue* pQueue)
{
    return pQueue->iFramesShown.load();
}

RenderQueue* Newest()
{
    return g_pNewest;
}

void ResizeBackBuffer(RenderQueue* pQueue, int iWidth, int iHeight)
{
    auto* p = RecordAs<SizeCommand>(pQueue, Kind::Resize);
    p->iWidth = iWidth;
    p->iHeight = iHeight;
}

int WindowDepthBits(RenderQueue* pQueue)
{
    return pQueue->iWindowDepthBits;
}

NativeSurface* SurfaceOf(RenderQueue* pQueue)
{
    return gl::SurfaceOf(pQueue->pContext);
}

void WindowSize(RenderQueue* pQueue, int* pWidth, int* pHeight)
{
    gl::WindowSize(pQueue->pContext, pWidth, pHeight);
}

void Clear(RenderQueue* pQueue, DWORD dwCount, const D3DRECT* pRects, DWORD dwFlags,
           D3DCOLOR dwColour, float fZ)
{
    // Rectangles in runs that fit a packet, each run a clear of its own.
    constexpr DWORD kRun = 4096;
    DWORD iDone = 0;
    do
    {
        const DWORD iRun = dwCount - iDone < kRun ? dwCount - iDone : kRun;
        auto* p = RecordAs<ClearCommand>(pQueue, Kind::Clear, iRun * sizeof(D3DRECT));
        p->dwCount = iRun;
        p->dwFlags = dwFlags;
        p->dwColour = dwColour;
        p->fZ = fZ;
        if (iRun != 0)
            std::memcpy(TailOf<D3DRECT>(p), pRects + iDone, iRun * sizeof(D3DRECT));
        iDone += iRun;
    } while (iDone < dwCount);
}

void Present(RenderQueue* pQueue, bool bShow, int iWidth, int iHeight)
{
    Packet& packet = Recording(pQueue);
    if (bShow)
    {
        packet.bPresents = true;
        packet.iWidth = iWidth;
        packet.iHeight = iHeight;
    }
    Submit(pQueue);
}

void Upload(RenderQueue* pQueue, unsigned uName, const BYTE* pBytes, UINT iLength)
{
    if (auto* p = RecordAs<UploadCommand>(pQueue, Kind::Upload, iLength))
    {
        p->uName = uName;
        p->iLength = iLength;
        std::memcpy(TailOf<BYTE>(p), pBytes, iLength);
        return;
    }
    // Too big for a packet: the GL side reads the caller's bytes while the
    // caller waits, so nothing writes them meanwhile.
    RunOnEach(
        pQueue,
        [&](gl::GlContext* pGl) {
            gl::Upload(pGl, uName, pBytes, iLength);
            return true;
        },
        [&](gl::GlContext* pGl, bool) { gl::Upload(pGl, uName, pBytes, iLength); });
}

void Draw(RenderQueue* pQueue, const gl::DrawCall& call)
{
    *RecordAs<gl::DrawCall>(pQueue, Kind::Draw) = call;
}

bool ReadBack(RenderQueue* pQueue, DWORD* pPixels, int nWidth, int nHeight)
{
    return RunAndWait(
        pQueue, [&](gl::GlContext* pGl) { return gl::ReadBack(pGl, pPixels, nWidth, nHeight); });
}

unsigned CreateBuffer(RenderQueue* pQueue, UINT iLength, bool bIndices)
{
    return RunOnEach(
        pQueue, [&](gl::GlContext* pGl) { return gl::CreateBuffer(pGl, iLength, bIndices); },
        [&](gl::GlContext* pGl, unsigned uName) {
            gl::AdoptBuffer(pGl, uName, iLength, bIndices);
        });
}

void DestroyBuffer(RenderQueue* pQueue, unsigned uName)
{
    RecordAs<NameCommand>(pQueue, Kind::DestroyBuffer)->uName = uName;
}

unsigned CreateTexture(RenderQueue* pQueue, const BYTE* pRgba, int iWidth, int iHeight)
{
    return RunAndWait(
        pQueue, [&](gl::GlContext* pGl) { return gl::CreateTexture(pGl, pRgba, iWidth, iHeight); });
}

void DestroyTexture(RenderQueue* pQueue, unsigned uName)
{
    RecordAs<NameCommand>(pQueue, Kind::DestroyTexture)->uName = uName;
    Recording(pQueue).bDestroysShared = true;
}

int MaxTextureSize(RenderQueue* pQueue)
{
    return pQueue->iMaxTextureSize;
}

gl::GlFontAtlas* AtlasFor(RenderQueue* pQueue, const void* pFace, const BYTE* pCoverage, int iWidth,
                          int iHeight)
{
    // The frame-rate text makes its font every frame: the atlas it finds
    // must not wait for the render thread. Reading the list from this thread
    // is safe: it grows only in the call below, which this thread waits for,
    // and nothing shrinks it before the queue is destroyed; otherwise the
    // render thread only reads it.
    if (gl::GlFontAtlas* pAtlas = gl::FindAtlas(pQueue->pContext, pFace))
        return pAtlas;
    return RunAndWait(pQueue, [&](gl::GlContext* pGl) {
        return gl::AtlasFor(pGl, pFace, pCoverage, iWidth, iHeight);
    });
}

void DrawText(RenderQueue* pQueue, gl::GlFontAtlas* pAtlas, const gl::TextQuad* pQuads, int iCount,
              D3DCOLOR dwColour)
{
    if (iCount <= 0)
        return;
    auto* p = RecordAs<TextCommand>(pQueue, Kind::Text,
                                    static_cast<std::size_t>(iCount) * sizeof(gl::TextQuad));
    if (p == nullptr)
    {
        gl::ReportDroppedGlyphs(iCount, "more than one command packet holds");
        return;
    }
    p->pAtlas = pAtlas;
    p->iCount = iCount;
    p->dwColour = dwColour;
    std::memcpy(TailOf<gl::TextQuad>(p), pQuads,
                static_cast<std::size_t>(iCount) * sizeof(gl::TextQuad));
}

} // namespace platform::render
