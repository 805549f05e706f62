#pragma once
// What the device lets others watch: the process's main counts the objects
// still alive at exit, and seams/ hands tests the per-draw trace and a hook
// on every Present (TestSeams.h says how each is used).

#include <cstddef>

#include "math/Matrix4.h"
#include "platform/api/D3D8.h"
#include "platform/gl/RenderStates.h"

namespace platform::device
{

// Device objects alive now (Direct3D object, device, buffers, textures,
// fonts): 0 after a clean shut-down.
int LiveDeviceObjects();

// One record per DrawPrimitive or DrawIndexedPrimitive, with the state it
// drew with and its result.
struct DrawRecord
{
    D3DPRIMITIVETYPE ePrimitive;
    UINT iPrimitiveCount;
    UINT iNumVertices; // DrawIndexedPrimitive's vertex count, 0 for DrawPrimitive
    bool bIndexed;
    gl::RenderStates states;
    DWORD dwFVF;
    UINT iStride;
    const IDirect3DTexture8* pTexture;
    const IDirect3DVertexBuffer8* pStream;
    const IDirect3DIndexBuffer8* pIndices;
    Matrix4 matWorld;
    Matrix4 matView;
    Matrix4 matProjection;
    HRESULT hrResult;
};
void StartTrace(DrawRecord* pStorage, std::size_t nCapacity);
void StopTrace();
std::size_t TraceCount();

// The back buffer's size of the device whose queue is the newest (see
// render::Newest); false when there is none.
bool NewestBackBufferSize(int* pWidth, int* pHeight);

using PresentHook = void (*)(void* pContext);
void SetPresentHook(PresentHook pfnHook, void* pContext);

} // namespace platform::device
