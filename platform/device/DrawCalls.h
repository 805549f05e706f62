#pragma once
// What every queue does the same way before GL sees a draw: deciding which
// buffer bytes must be uploaded, and copying the device's state into the
// draw GL runs. RenderQueue.cpp records the result for its render thread;
// in the browser, web/RenderInline.cpp runs it at once.

#include "platform/Gl.h"
#include "platform/Objects.h"

namespace drawcalls
{

// True when the bytes were written since GL last got them and differ from
// what it got: an Unlock after a lock that only read them costs no upload.
// They count as handed over from here on.
bool TakeChangedBytes(BufferData& data);

// W·V·P as of a device's transform generation, so a draw multiplies only
// after a SetTransform.
struct ProductCache
{
    unsigned iGeneration = ~0u;
    Matrix4 matProduct;
};

void Fill(gl::DrawCall* pCall, const IDirect3DDevice8::State& device, D3DPRIMITIVETYPE eType,
          UINT iFirst, UINT iCount, bool bIndexed, ProductCache* pProduct);

} // namespace drawcalls
