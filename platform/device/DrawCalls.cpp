// The device's state copied into a draw, and the upload decision.

#include "platform/DrawCalls.h"

#include <cstring>

namespace drawcalls
{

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

void Fill(gl::DrawCall* pCall, const IDirect3DDevice8::State& device, D3DPRIMITIVETYPE eType,
          UINT iFirst, UINT iCount, bool bIndexed, ProductCache* pProduct)
{
    if (pProduct->iGeneration != device.iTransformGeneration)
    {
        pProduct->iGeneration = device.iTransformGeneration;
        pProduct->matProduct = device.matWorld * device.matView * device.matProjection;
    }
    pCall->matWorldViewProjection = pProduct->matProduct;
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

} // namespace drawcalls
