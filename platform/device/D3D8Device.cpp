// The device every backend shares: reference counts, the states and bindings
// a draw inherits, the bytes of the buffers, the checks that keep a draw
// inside its buffers, and the trace. The command queue is reached only where
// a device has one; the null backend stops here.

#include <cstdio>
#include <cstring>
#include <new>
#include <type_traits>

#include "platform/device/DrawCalls.h"
#include "platform/device/Observe.h"
#include "platform/gl/VertexFormat.h"
#include "platform/render/RenderQueue.h"
#include "platform/window/Window.h"

// The device layer's half of the program's API: the layer's own names, and the
// layers it calls by theirs.
using namespace platform;
using namespace platform::device;

namespace
{

// Raised and lowered only through CountObjectCreated and CountObjectDestroyed, and read by
// LiveDeviceObjects. A creation path here counts its object only after every step that can fail,
// so a refused creation leaves the number unchanged.
int g_iLiveObjects = 0;
// Head of a singly linked list threaded through State::pNextDevice, newest device first.
// CreateDevice links a state as one of its last steps and IDirect3DDevice8::Release unlinks it
// before deleting it, so a walk never meets a half-made or freed state.
IDirect3DDevice8::State* g_pDevices = nullptr;
// Storage lent by the caller of StartTrace. Null means tracing is off: both draw calls test it
// before they call Trace.
DrawRecord* g_pTrace = nullptr;
std::size_t g_nTraceCapacity = 0;
std::size_t g_nTraceCount = 0;
PresentHook g_pfnPresentHook = nullptr;
void* g_pPresentContext = nullptr;

// The nothrow form turns a failed allocation into null, which the callers answer with
// E_OUTOFMEMORY or a null result instead of an exception. The parentheses value-initialise the
// object.
template <class T> T* NewOrNull()
{
    return new (std::nothrow) T();
}

// Hands out a pointer straight into the buffer's own bytes, with no copy and no record that a lock
// is open; the change is noted at Unlock. After a refusal *ppData is null, so a caller that
// ignores the result does not keep an old pointer.
HRESULT LockBytes(BufferData& data, UINT iOffset, UINT iSize, BYTE** ppData)
{
    if (ppData == nullptr)
        return D3DERR_INVALIDCALL;
    *ppData = nullptr;
    // An offset equal to the length passes. This test must come before the next one, whose
    // subtraction would wrap round for a larger offset.
    if (iOffset > data.iLength)
        return D3DERR_INVALIDCALL;
    // Size 0 skips the check and stands for everything from the offset on. Comparing with the
    // remainder avoids a sum that could overflow: with length 100 and offset 90, a size of 20 is
    // refused because 20 > 10.
    if (iSize != 0 && iSize > data.iLength - iOffset)
        return D3DERR_INVALIDCALL;
    *ppData = data.pBytes + iOffset;
    return S_OK;
}

// The upload waits for the next draw that reads the buffer, so two writes in
// one frame cost one upload.
void MarkWritten(BufferData& data)
{
    data.bDirty = true;
    // MaxIndex compares this count with the one it cached, so each Unlock makes it scan the
    // indices again.
    ++data.iWrites;
}

BYTE* NewBytes(UINT iLength)
{
    // Zeroed: a buffer drawn before it is written shows nothing rather than garbage.
    return new (std::nothrow) BYTE[iLength]();
}

// The device's bindings hold no reference to what is bound, so an object about to be deleted has
// to be taken out of them here. Otherwise the next draw would follow a dangling pointer. Comparing
// addresses as const void* lets one function serve textures and both kinds of buffer.
void UnbindEverywhere(IDirect3DDevice8* pDevice, const void* pObject)
{
    IDirect3DDevice8::State& device = *pDevice->pState;
    if (device.pTexture == pObject)
        device.pTexture = nullptr;
    if (device.pStream == pObject)
        device.pStream = nullptr;
    if (device.pIndices == pObject)
        device.pIndices = nullptr;
}

// In a strip each triangle after the first adds one vertex, in a list each has three of its own: 4
// triangles take 6 vertices as a strip and 12 as a list. Other primitive types get the list's
// figure, but both draw calls refuse them by type.
UINT VerticesOf(D3DPRIMITIVETYPE eType, UINT iPrimitiveCount)
{
    return eType == D3DPT_TRIANGLESTRIP ? iPrimitiveCount + 2 : iPrimitiveCount * 3;
}

// Room for iVertices vertices of the current format from the stream's start.
bool StreamHolds(const IDirect3DDevice8::State& device, unsigned long long iVertices)
{
    gl::FvfLayout layout;
    if (device.pStream == nullptr || !gl::DecodeFvf(device.dwFVF, &layout))
        return false;
    // SetStreamSource accepts any stride, because the vertex format may still change before the
    // draw. The two are therefore compared here, at the draw.
    if (device.iStride < layout.iSize)
        return false;
    // Zero has to leave here, since the subtraction below would wrap round.
    if (iVertices == 0)
        return true;
    // The last vertex needs only its own bytes, not a whole stride. With stride 20 and a 16-byte
    // format, 3 vertices need 2 * 20 + 16 = 56 bytes, so a buffer of 56 is enough although three
    // strides make 60.
    unsigned long long iNeeded = (iVertices - 1) * device.iStride + layout.iSize;
    return iNeeded <= device.pStream->pState->data.iLength;
}

// Finds the largest of iCount 16-bit indices from iStart on, and remembers the answer for that one
// range. The caller must already have checked that the range lies inside the buffer, because
// nothing is checked here.
UINT MaxIndex(IDirect3DIndexBuffer8::State& indices, UINT iStart, UINT iCount)
{
    // The cached answer holds only for the same range and the same write count. A mesh drawn again
    // unchanged costs three comparisons rather than a scan, while two ranges drawn in turn from
    // one buffer replace each other's entry.
    if (indices.iCachedWrites == indices.data.iWrites && indices.iCachedStart == iStart &&
        indices.iCachedCount == iCount)
        return indices.iCachedMax;
    const BYTE* pBytes = indices.data.pBytes + 2u * iStart;
    UINT iMax = 0;
    for (UINT i = 0; i < iCount; ++i)
    {
        WORD wIndex;
        // Copied rather than read through a WORD pointer, so the byte array needs no particular
        // alignment or type.
        std::memcpy(&wIndex, pBytes + 2u * i, sizeof wIndex);
        if (wIndex > iMax)
            iMax = wIndex;
    }
    indices.iCachedWrites = indices.data.iWrites;
    indices.iCachedStart = iStart;
    indices.iCachedCount = iCount;
    indices.iCachedMax = iMax;
    return iMax;
}

void Trace(const IDirect3DDevice8::State& device, D3DPRIMITIVETYPE eType, UINT iPrimitiveCount,
           UINT iNumVertices, bool bIndexed, HRESULT hr)
{
    // The count goes on rising after the storage is full, so TraceCount can exceed the capacity
    // and show how many records did not fit. With capacity 2 and 5 draws, two records are kept and
    // the count is 5.
    std::size_t n = g_nTraceCount++;
    if (n >= g_nTraceCapacity)
        return;
    DrawRecord& record = g_pTrace[n];
    record.ePrimitive = eType;
    record.iPrimitiveCount = iPrimitiveCount;
    record.iNumVertices = iNumVertices;
    record.bIndexed = bIndexed;
    // The device's state is copied as it stands at the draw, so later Set calls do not alter the
    // record. The texture, stream and index pointers are kept as bare addresses without a
    // reference, and may outlive their objects.
    record.states = device.states;
    record.dwFVF = device.dwFVF;
    record.iStride = device.iStride;
    record.pTexture = device.pTexture;
    record.pStream = device.pStream;
    record.pIndices = device.pIndices;
    record.matWorld = device.matWorld;
    record.matView = device.matView;
    record.matProjection = device.matProjection;
    record.hrResult = hr;
}

// The common end of buffers and textures. Object supplies a State with iRefs and pDevice, and
// pfnFreeGl frees what is particular to the kind, while the state is still there to be read.
template <class Object> ULONG ReleaseResource(Object* pObject, void (*pfnFreeGl)(Object*))
{
    typename Object::State* pState = pObject->pState;
    if (--pState->iRefs != 0)
        return pState->iRefs;
    // Kept in a local because pState is deleted before the device is released.
    IDirect3DDevice8* pDevice = pState->pDevice;
    UnbindEverywhere(pDevice, pObject);
    pfnFreeGl(pObject);
    delete pState;
    delete pObject;
    CountObjectDestroyed();
    // Comes last: this may be the device's final reference, and its Release destroys the queue
    // that pfnFreeGl has just used.
    pDevice->Release();
    return 0;
}

// A window manager tells its frame only after the window is mapped, so the
// client area the back buffer was sized from at creation is the outer size.
// Until the first frame is shown the back buffer can still take the client's
// real size, and the frames go straight into the window; later, the window's
// size is the user's business and Present scales.
void FollowClientArea(HWND hWnd, int iWidth, int iHeight)
{
    for (IDirect3DDevice8::State* pDevice = g_pDevices; pDevice != nullptr;
         pDevice = pDevice->pNextDevice)
    {
        // Sizes that are not positive are passed over, and so is a size the device already has,
        // which spares a needless resize of the back buffer.
        if (pDevice->hWindow != hWnd || !pDevice->bSizeFollowsClient || iWidth <= 0 ||
            iHeight <= 0 || (iWidth == pDevice->iWidth && iHeight == pDevice->iHeight))
            continue;
        pDevice->iWidth = iWidth;
        pDevice->iHeight = iHeight;
        if (pDevice->pQueue != nullptr)
            render::ResizeBackBuffer(pDevice->pQueue, iWidth, iHeight);
    }
}

template <class Buffer> void FreeBuffer(Buffer* pBuffer)
{
    BufferData& data = pBuffer->pState->data;
    // Null on the null backend, where NewBuffer made neither a buffer in the queue nor pUploaded;
    // delete[] on a null pointer does nothing.
    if (render::RenderQueue* pQueue = QueueOf(pBuffer->pState->pDevice))
        render::DestroyBuffer(pQueue, data.uGlName);
    delete[] data.pBytes;
    delete[] data.pUploaded;
}

// A vertex or index buffer of iLength bytes, zeroed, holding its device.
template <class Buffer>
HRESULT NewBuffer(IDirect3DDevice8* pDevice, UINT iLength, Buffer** ppBuffer)
{
    if (ppBuffer == nullptr)
        return D3DERR_INVALIDCALL;
    *ppBuffer = nullptr;
    if (iLength == 0)
        return D3DERR_INVALIDCALL;
    // All allocations are made first and checked together. The queue is asked for its buffer only
    // once they have succeeded, so the failure path has only memory to give back.
    Buffer* pBuffer = NewOrNull<Buffer>();
    typename Buffer::State* pBufferState = NewOrNull<typename Buffer::State>();
    render::RenderQueue* pQueue = QueueOf(pDevice);
    BYTE* pBytes = NewBytes(iLength);
    // The second copy of the bytes exists only where there is a queue to upload to.
    BYTE* pUploaded = pQueue != nullptr ? NewBytes(iLength) : nullptr;
    if (pBuffer == nullptr || pBufferState == nullptr || pBytes == nullptr ||
        (pQueue != nullptr && pUploaded == nullptr))
    {
        delete pBuffer;
        delete pBufferState;
        delete[] pBytes;
        delete[] pUploaded;
        return E_OUTOFMEMORY;
    }
    pBufferState->pDevice = pDevice;
    pBufferState->data.pBytes = pBytes;
    pBufferState->data.pUploaded = pUploaded;
    pBufferState->data.iLength = iLength;
    if (pQueue != nullptr)
        pBufferState->data.uGlName =
            render::CreateBuffer(pQueue, iLength, std::is_same_v<Buffer, IDirect3DIndexBuffer8>);
    pBuffer->pState = pBufferState;
    // Each resource keeps its device alive. ReleaseResource gives this reference back, so a device
    // survives its owner's last Release until its buffers are gone too.
    pDevice->AddRef();
    CountObjectCreated();
    *ppBuffer = pBuffer;
    return S_OK;
}

} // namespace

namespace platform::device
{

void CountObjectCreated()
{
    ++g_iLiveObjects;
}

void CountObjectDestroyed()
{
    --g_iLiveObjects;
}

bool NewestBackBufferSize(int* pWidth, int* pHeight)
{
    // Null when there is no queue at all. The loop must not run then, because devices of the null
    // backend also have a null pQueue and would match. On false the two outputs are left
    // untouched.
    render::RenderQueue* pNewest = render::Newest();
    for (IDirect3DDevice8::State* pDevice = g_pDevices; pNewest != nullptr && pDevice != nullptr;
         pDevice = pDevice->pNextDevice)
        if (pDevice->pQueue == pNewest)
        {
            *pWidth = pDevice->iWidth;
            *pHeight = pDevice->iHeight;
            return true;
        }
    return false;
}

render::RenderQueue* QueueOf(IDirect3DDevice8* pDevice)
{
    return pDevice->pState->pQueue;
}

void StartTrace(DrawRecord* pStorage, std::size_t nCapacity)
{
    g_pTrace = pStorage;
    // Null storage forces the capacity to 0, whatever the caller passed.
    g_nTraceCapacity = pStorage != nullptr ? nCapacity : 0;
    g_nTraceCount = 0;
}

void StopTrace()
{
    // The count is left alone, so TraceCount still answers after the trace has stopped; StartTrace
    // is what resets it.
    g_pTrace = nullptr;
    g_nTraceCapacity = 0;
}

std::size_t TraceCount()
{
    return g_nTraceCount;
}

int LiveDeviceObjects()
{
    return g_iLiveObjects;
}

void SetPresentHook(PresentHook pfnHook, void* pContext)
{
    g_pfnPresentHook = pfnHook;
    g_pPresentContext = pContext;
}

} // namespace platform::device

// ---------------------------------------------------------------- IDirect3D8

IDirect3D8* Direct3DCreate8(UINT iSDKVersion)
{
    if (iSDKVersion != D3D_SDK_VERSION)
        return nullptr;
    IDirect3D8* pDirect3D = NewOrNull<IDirect3D8>();
    if (pDirect3D == nullptr)
        return nullptr;
    pDirect3D->pState = NewOrNull<IDirect3D8::State>();
    if (pDirect3D->pState == nullptr)
    {
        delete pDirect3D;
        return nullptr;
    }
    CountObjectCreated();
    return pDirect3D;
}

ULONG IDirect3D8::AddRef()
{
    return ++pState->iRefs;
}

ULONG IDirect3D8::Release()
{
    if (--pState->iRefs != 0)
        return pState->iRefs;
    delete pState;
    delete this;
    CountObjectDestroyed();
    return 0;
}

HRESULT IDirect3D8::GetAdapterDisplayMode(UINT iAdapter, D3DDISPLAYMODE* pMode)
{
    if (iAdapter != D3DADAPTER_DEFAULT || pMode == nullptr)
        return D3DERR_INVALIDCALL;
    // The program reads only the format. The size is a fixed plausible one,
    // not the display's: nothing may come to depend on it.
    pMode->Width = 1024;
    pMode->Height = 768;
    pMode->RefreshRate = 60;
    pMode->Format = D3DFMT_X8R8G8B8;
    return S_OK;
}

HRESULT IDirect3D8::CreateDevice(UINT iAdapter, D3DDEVTYPE eDeviceType, HWND hFocusWindow,
                                 DWORD /*dwBehaviorFlags*/, D3DPRESENT_PARAMETERS* pParameters,
                                 IDirect3DDevice8** ppDevice)
{
    if (ppDevice == nullptr)
        return D3DERR_INVALIDCALL;
    *ppDevice = nullptr;
    if (iAdapter != D3DADAPTER_DEFAULT || eDeviceType != D3DDEVTYPE_HAL || pParameters == nullptr)
        return D3DERR_INVALIDCALL;

    // Nothing is linked, counted or referenced until every step that can fail has passed. Up to
    // then a failure only has to delete the two allocations.
    platform::Backend eBackend = window::CurrentBackend();
    HWND hWindow =
        pParameters->hDeviceWindow != nullptr ? pParameters->hDeviceWindow : hFocusWindow;
    int iClientWidth = 0;
    int iClientHeight = 0;
    bool bHasClient = window::ClientSizeOf(hWindow, &iClientWidth, &iClientHeight);
    if (eBackend == platform::Backend::Window && !bHasClient)
    {
        std::fprintf(stderr, "IDirect3D8::CreateDevice: no device window (the window could not "
                             "be created)\n");
        return D3DERR_INVALIDCALL;
    }
    // Each side is settled on its own: the requested size, else the client area's, else 600. A
    // request of 0 x 480 on an 800 x 600 client gives 800 x 480.
    int iWidth = pParameters->BackBufferWidth != 0 ? static_cast<int>(pParameters->BackBufferWidth)
                                                   : (bHasClient ? iClientWidth : 600);
    int iHeight = pParameters->BackBufferHeight != 0
                      ? static_cast<int>(pParameters->BackBufferHeight)
                      : (bHasClient ? iClientHeight : 600);
    if (iWidth <= 0 || iHeight <= 0 || iWidth > 16384 || iHeight > 16384)
        return D3DERR_INVALIDCALL;

    IDirect3DDevice8* pDevice = NewOrNull<IDirect3DDevice8>();
    IDirect3DDevice8::State* pDeviceState = NewOrNull<IDirect3DDevice8::State>();
    if (pDevice == nullptr || pDeviceState == nullptr)
    {
        delete pDevice;
        delete pDeviceState;
        return E_OUTOFMEMORY;
    }
    pDevice->pState = pDeviceState;
    pDeviceState->hWindow = hWindow;
    pDeviceState->iWidth = iWidth;
    pDeviceState->iHeight = iHeight;
    // Only a caller that left both sides at 0 gets a back buffer that follows the window; one
    // fixed side is enough to switch this off.
    pDeviceState->bSizeFollowsClient =
        bHasClient && pParameters->BackBufferWidth == 0 && pParameters->BackBufferHeight == 0;
    if (pDeviceState->bSizeFollowsClient)
        window::ListenForClientArea(FollowClientArea);
    D3DXMatrixIdentity(&pDeviceState->matWorld);
    D3DXMatrixIdentity(&pDeviceState->matView);
    D3DXMatrixIdentity(&pDeviceState->matProjection);

    // On the null backend pQueue stays null, which is what the rest of the device tests before it
    // queues anything.
    if (eBackend != platform::Backend::Null)
    {
        HRESULT hr = render::Create(eBackend, window::SurfaceOf(hWindow), iWidth, iHeight,
                                    window::CurrentWindowOptions().bVsync, &pDeviceState->pQueue);
        if (FAILED(hr))
        {
            delete pDeviceState;
            delete pDevice;
            return hr;
        }
    }
    // The size chosen is written back, so a caller that passed 0 learns what it got.
    pParameters->BackBufferWidth = static_cast<UINT>(iWidth);
    pParameters->BackBufferHeight = static_cast<UINT>(iHeight);
    // The device holds its IDirect3D8, and gives this reference back at the end of its own
    // Release.
    AddRef();
    pDeviceState->pDirect3D = this;
    pDeviceState->pNextDevice = g_pDevices;
    g_pDevices = pDeviceState;
    CountObjectCreated();
    *ppDevice = pDevice;
    return S_OK;
}

// ---------------------------------------------------------- IDirect3DDevice8

ULONG IDirect3DDevice8::AddRef()
{
    return ++pState->iRefs;
}

ULONG IDirect3DDevice8::Release()
{
    if (--pState->iRefs != 0)
        return pState->iRefs;
    IDirect3D8* pDirect3D = pState->pDirect3D;
    // ppLink points at the link that leads to the current state, either the head or a
    // predecessor's pNextDevice, so removing the first device needs no special case.
    for (State** ppLink = &g_pDevices; *ppLink != nullptr; ppLink = &(*ppLink)->pNextDevice)
        if (*ppLink == pState)
        {
            *ppLink = pState->pNextDevice;
            break;
        }
    if (pState->pQueue != nullptr)
        render::Destroy(pState->pQueue);
    delete pState;
    delete this;
    CountObjectDestroyed();
    pDirect3D->Release();
    return 0;
}

HRESULT IDirect3DDevice8::Clear(DWORD dwCount, const D3DRECT* pRects, DWORD dwFlags,
                                D3DCOLOR dwColour, float fZ, DWORD /*dwStencil*/)
{
    if (dwCount != 0 && pRects == nullptr)
        return D3DERR_INVALIDCALL;
    // Written as a negated range so that a NaN, for which both comparisons are false, is refused
    // as well.
    if (!(fZ >= 0.0f && fZ <= 1.0f))
        return D3DERR_INVALIDCALL;
    if (pState->pQueue != nullptr)
        render::Clear(pState->pQueue, dwCount, pRects, dwFlags, dwColour, fZ);
    return S_OK;
}

HRESULT IDirect3DDevice8::BeginScene()
{
    if (pState->bInScene)
        return D3DERR_INVALIDCALL;
    pState->bInScene = true;
    return S_OK;
}

HRESULT IDirect3DDevice8::EndScene()
{
    if (!pState->bInScene)
        return D3DERR_INVALIDCALL;
    pState->bInScene = false;
    return S_OK;
}

HRESULT IDirect3DDevice8::Present(const RECT* /*pSourceRect*/, const RECT* /*pDestRect*/,
                                  HWND hDestWindowOverride, const void* /*pDirtyRegion*/)
{
    // From the first Present on, FollowClientArea leaves this device's back buffer alone.
    pState->bSizeFollowsClient = false;
    bool bShow = false;
    if (pState->pQueue != nullptr)
    {
        // A destroyed device window shows nothing more. The frame shows in
        // the window's client area as the display counts its pixels, and in
        // a window that is not the program's at the size of the window the
        // context draws into.
        HWND hShown = hDestWindowOverride != nullptr ? hDestWindowOverride : pState->hWindow;
        // Only the device's own window is checked for having been destroyed; a different override
        // window, or no window at all, counts as showable. When nothing is to be shown, the queue
        // still gets its Present, with bShow false and a size of 0 x 0.
        bShow =
            !(hShown == pState->hWindow && hShown != nullptr && window::IsWindowDestroyed(hShown));
        int iWidth = 0, iHeight = 0;
        if (bShow && !window::DrawableSizeOf(hShown, &iWidth, &iHeight))
            render::WindowSize(pState->pQueue, &iWidth, &iHeight);
        render::Present(pState->pQueue, bShow, iWidth, iHeight);
    }
    window::FramePresented(bShow);
    if (g_pfnPresentHook != nullptr)
        g_pfnPresentHook(g_pPresentContext);
    return S_OK;
}

HRESULT IDirect3DDevice8::SetTransform(D3DTRANSFORMSTATETYPE eState, const D3DMATRIX* pMatrix)
{
    if (pMatrix == nullptr)
        return D3DERR_INVALIDCALL;
    switch (eState)
    {
    case D3DTS_WORLD:
        pState->matWorld = *pMatrix;
        break;
    case D3DTS_VIEW:
        pState->matView = *pMatrix;
        break;
    case D3DTS_PROJECTION:
        pState->matProjection = *pMatrix;
        break;
    default:
        return D3DERR_INVALIDCALL;
    }
    // Reached only when a matrix was stored, and raised even if the new matrix equals the old one.
    ++pState->iTransformGeneration;
    return S_OK;
}

HRESULT IDirect3DDevice8::SetRenderState(D3DRENDERSTATETYPE eState, DWORD dwValue)
{
    switch (eState)
    {
    case D3DRS_ZENABLE:
        pState->states.dwZEnable = dwValue;
        return S_OK;
    case D3DRS_FILLMODE:
        pState->states.dwFillMode = dwValue;
        return S_OK;
    case D3DRS_CULLMODE:
        pState->states.dwCullMode = dwValue;
        return S_OK;
    case D3DRS_LIGHTING:
        pState->states.dwLighting = dwValue;
        return S_OK;
    }
    return D3DERR_INVALIDCALL;
}

HRESULT IDirect3DDevice8::SetTextureStageState(DWORD dwStage, D3DTEXTURESTAGESTATETYPE eType,
                                               DWORD dwValue)
{
    // One stage is all the program draws with; later stages stay disabled.
    if (dwStage != 0)
        return D3DERR_INVALIDCALL;
    switch (eType)
    {
    case D3DTSS_COLOROP:
        pState->states.dwColourOp = dwValue;
        return S_OK;
    case D3DTSS_COLORARG1:
        pState->states.dwColourArg1 = dwValue;
        return S_OK;
    case D3DTSS_COLORARG2:
        pState->states.dwColourArg2 = dwValue;
        return S_OK;
    }
    return D3DERR_INVALIDCALL;
}

HRESULT IDirect3DDevice8::SetTexture(DWORD dwStage, IDirect3DTexture8* pTexture)
{
    if (dwStage != 0)
        return D3DERR_INVALIDCALL;
    // Null unbinds. No reference is taken, so a texture stays bound only while others hold it; its
    // last Release clears the binding through UnbindEverywhere. That clears only the texture's own
    // device, which is why one from another device is refused. Stream and indices follow the same
    // rule.
    if (pTexture != nullptr && pTexture->pState->pDevice != this)
        return D3DERR_INVALIDCALL;
    pState->pTexture = pTexture;
    return S_OK;
}

HRESULT IDirect3DDevice8::SetVertexShader(DWORD dwFVF)
{
    gl::FvfLayout layout;
    // Decoded only to see whether the format is supported. A refused one leaves the previous
    // format in force.
    if (!gl::DecodeFvf(dwFVF, &layout))
        return D3DERR_INVALIDCALL;
    pState->dwFVF = dwFVF;
    return S_OK;
}

HRESULT IDirect3DDevice8::SetStreamSource(UINT iStream, IDirect3DVertexBuffer8* pBuffer,
                                          UINT iStride)
{
    if (iStream != 0)
        return D3DERR_INVALIDCALL;
    if (pBuffer != nullptr && pBuffer->pState->pDevice != this)
        return D3DERR_INVALIDCALL;
    pState->pStream = pBuffer;
    pState->iStride = iStride;
    return S_OK;
}

HRESULT IDirect3DDevice8::SetIndices(IDirect3DIndexBuffer8* pIndexData, UINT iBaseVertexIndex)
{
    if (pIndexData != nullptr && pIndexData->pState->pDevice != this)
        return D3DERR_INVALIDCALL;
    pState->pIndices = pIndexData;
    pState->iBaseVertex = iBaseVertexIndex;
    return S_OK;
}

HRESULT IDirect3DDevice8::DrawPrimitive(D3DPRIMITIVETYPE eType, UINT iStartVertex,
                                        UINT iPrimitiveCount)
{
    HRESULT hr = S_OK;
    UINT iVertices = VerticesOf(eType, iPrimitiveCount);
    // The sum is taken in 64 bits so that a large start cannot wrap round to a small one. A strip
    // of 2 triangles from vertex 10 needs 4 vertices, so the stream must hold 14.
    if ((eType != D3DPT_TRIANGLELIST && eType != D3DPT_TRIANGLESTRIP) || iPrimitiveCount == 0 ||
        !StreamHolds(*pState, static_cast<unsigned long long>(iStartVertex) + iVertices))
        hr = D3DERR_INVALIDCALL;
    // Refused draws are recorded as well, with their result, and the trace works the same without
    // a queue.
    if (g_pTrace != nullptr)
        Trace(*pState, eType, iPrimitiveCount, 0, false, hr);
    if (SUCCEEDED(hr) && pState->pQueue != nullptr)
        QueueDraw(*pState, eType, iStartVertex, iVertices, false);
    return hr;
}

HRESULT IDirect3DDevice8::DrawIndexedPrimitive(D3DPRIMITIVETYPE eType, UINT /*iMinIndex*/,
                                               UINT iNumVertices, UINT iStartIndex,
                                               UINT iPrimitiveCount)
{
    HRESULT hr = S_OK;
    UINT iIndices = VerticesOf(eType, iPrimitiveCount);
    IDirect3DIndexBuffer8* pIndices = pState->pIndices;
    // The order of the tests matters: MaxIndex reads the index bytes, and runs only in the else
    // branch, after the range was found to fit. 6 indices from index 6 on need (6 + 6) * 2 = 24
    // bytes. With base vertex 100 and a largest index of 7, the stream must then hold 108
    // vertices.
    if ((eType != D3DPT_TRIANGLELIST && eType != D3DPT_TRIANGLESTRIP) || iPrimitiveCount == 0 ||
        pIndices == nullptr ||
        (static_cast<unsigned long long>(iStartIndex) + iIndices) * 2u >
            pIndices->pState->data.iLength)
        hr = D3DERR_INVALIDCALL;
    // Every index the draw reads must name a vertex inside the stream.
    else if (!StreamHolds(*pState, static_cast<unsigned long long>(pState->iBaseVertex) +
                                       MaxIndex(*pIndices->pState, iStartIndex, iIndices) + 1))
        hr = D3DERR_INVALIDCALL;
    if (g_pTrace != nullptr)
        Trace(*pState, eType, iPrimitiveCount, iNumVertices, true, hr);
    if (SUCCEEDED(hr) && pState->pQueue != nullptr)
        QueueDraw(*pState, eType, iStartIndex, iIndices, true);
    return hr;
}

HRESULT IDirect3DDevice8::CreateVertexBuffer(UINT iLength, DWORD /*dwUsage*/, DWORD dwFVF,
                                             D3DPOOL /*ePool*/,
                                             IDirect3DVertexBuffer8** ppVertexBuffer)
{
    HRESULT hr = NewBuffer(this, iLength, ppVertexBuffer);
    if (SUCCEEDED(hr))
        (*ppVertexBuffer)->pState->dwFVF = dwFVF;
    return hr;
}

HRESULT IDirect3DDevice8::CreateIndexBuffer(UINT iLength, DWORD /*dwUsage*/, D3DFORMAT eFormat,
                                            D3DPOOL /*ePool*/,
                                            IDirect3DIndexBuffer8** ppIndexBuffer)
{
    // NewBuffer, which clears the output itself, is not reached for a refused format, so the
    // output is cleared here.
    if (ppIndexBuffer != nullptr && eFormat != D3DFMT_INDEX16)
        *ppIndexBuffer = nullptr;
    if (eFormat != D3DFMT_INDEX16)
        return D3DERR_INVALIDCALL;
    return NewBuffer(this, iLength, ppIndexBuffer);
}

// ------------------------------------------------------------------ buffers

ULONG IDirect3DVertexBuffer8::AddRef()
{
    return ++pState->iRefs;
}

ULONG IDirect3DVertexBuffer8::Release()
{
    return ReleaseResource(this, FreeBuffer<IDirect3DVertexBuffer8>);
}

HRESULT IDirect3DVertexBuffer8::Lock(UINT iOffset, UINT iSize, BYTE** ppData, DWORD /*dwFlags*/)
{
    return LockBytes(pState->data, iOffset, iSize, ppData);
}

HRESULT IDirect3DVertexBuffer8::Unlock()
{
    MarkWritten(pState->data);
    return S_OK;
}

ULONG IDirect3DIndexBuffer8::AddRef()
{
    return ++pState->iRefs;
}

ULONG IDirect3DIndexBuffer8::Release()
{
    return ReleaseResource(this, FreeBuffer<IDirect3DIndexBuffer8>);
}

HRESULT IDirect3DIndexBuffer8::Lock(UINT iOffset, UINT iSize, BYTE** ppData, DWORD /*dwFlags*/)
{
    return LockBytes(pState->data, iOffset, iSize, ppData);
}

HRESULT IDirect3DIndexBuffer8::Unlock()
{
    MarkWritten(pState->data);
    return S_OK;
}

// ----------------------------------------------------------------- textures

ULONG IDirect3DTexture8::AddRef()
{
    return ++pState->iRefs;
}

ULONG IDirect3DTexture8::Release()
{
    // The plus sign turns the lambda into a plain function pointer. Without it the template could
    // not deduce Object from this argument, since deduction does not apply the lambda's
    // conversion.
    return ReleaseResource(
        this, +[](IDirect3DTexture8* pTexture) {
            if (render::RenderQueue* pQueue = QueueOf(pTexture->pState->pDevice))
                render::DestroyTexture(pQueue, pTexture->pState->uGlName);
        });
}
