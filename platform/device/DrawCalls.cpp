// The device's state copied into a draw, and the upload decision.

#include "platform/device/DrawCalls.h"

#include <cstring>

#include "platform/render/RenderQueue.h"

namespace platform::device
{
namespace
{

// True when the bytes were written since GL last got them and differ from
// what it got: an Unlock after a lock that only read them costs no upload.
// They count as handed over from here on.
bool TakeChangedBytes(BufferData& data)
{
    if (!data.bDirty)
        return false;
    data.bDirty = false;
    if (data.bUploaded && std::memcmp(data.pUploaded, data.pBytes, data.iLength) == 0)
        return false;
    data.bUploaded = true;
    ++data.iUploads;
    std::memcpy(data.pUploaded, data.pBytes, data.iLength);
    return true;
}

void UploadChanged(render::RenderQueue* pQueue, BufferData& data)
{
    if (TakeChangedBytes(data))
        render::Upload(pQueue, data.uGlName, data.pBytes, data.iLength);
}

void Fill(gl::DrawCall* pCall, IDirect3DDevice8::State& device, D3DPRIMITIVETYPE eType, UINT iFirst,
          UINT iCount, bool bIndexed)
{
    // W·V·P only after a SetTransform.
    if (device.iProductGeneration != device.iTransformGeneration)
    {
        device.iProductGeneration = device.iTransformGeneration;
        device.matProduct = device.matWorld * device.matView * device.matProjection;
    }
    pCall->matWorldViewProjection = device.matProduct;
    pCall->states = device.states;
    pCall->eType = eType;
    pCall->iFirst = iFirst;
    pCall->iCount = iCount;
    pCall->bIndexed = bIndexed;
    pCall->uVertexBuffer = device.pStream->pState->data.uGlName;
    pCall->uIndexBuffer = bIndexed ? device.pIndices->pState->data.uGlName : 0;
    pCall->uTexture = device.pTexture != nullptr ? device.pTexture->pState->uGlName : 0;
    pCall->dwFVF = device.dwFVF;
    pCall->iStride = device.iStride;
    pCall->iBaseVertex = device.iBaseVertex;
}

} // namespace

void QueueDraw(IDirect3DDevice8::State& device, D3DPRIMITIVETYPE eType, UINT iFirst, UINT iCount,
               bool bIndexed)
{
    UploadChanged(device.pQueue, device.pStream->pState->data);
    if (bIndexed)
        UploadChanged(device.pQueue, device.pIndices->pState->data);
    gl::DrawCall call;
    Fill(&call, device, eType, iFirst, iCount, bIndexed);
    render::Draw(device.pQueue, call);
}

} // namespace platform::device
