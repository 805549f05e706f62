#pragma once
// The records behind the handles the platform gives out: devices, buffers,
// textures, fonts. Only the device's own files include this; no SDL or GL
// header comes in through it.

#include "math/Matrix4.h"
#include "platform/api/D3DX8.h"
#include "platform/gl/RenderStates.h"

namespace platform::gl
{
struct GlFontAtlas;
} // namespace platform::gl

namespace platform::render
{
struct RenderQueue;
} // namespace platform::render

namespace platform::device
{

struct FontFace;

// Live device objects, for LiveDeviceObjects (Observe.h).
void CountObjectCreated();
void CountObjectDestroyed();

// The bytes of a vertex or index buffer and what the GL side has of them.
struct BufferData
{
    BYTE* pBytes = nullptr;
    // The bytes as last handed to GL, so an Unlock that changed nothing (the
    // normals' pass only reads the indices) costs no upload.
    BYTE* pUploaded = nullptr;
    UINT iLength = 0;
    bool bDirty = true; // unlocked since the last upload
    bool bUploaded = false;
    unsigned iWrites = 0;  // counts Unlocks, so cached facts about the bytes can expire
    unsigned iUploads = 0; // counts the uploads whose bytes differed: what GL has changed
    unsigned uGlName = 0;
};

} // namespace platform::device

struct IDirect3DVertexBuffer8::State
{
    ULONG iRefs = 1;
    IDirect3DDevice8* pDevice = nullptr; // holds a reference
    DWORD dwFVF = 0;
    platform::device::BufferData data;
};

struct IDirect3DIndexBuffer8::State
{
    ULONG iRefs = 1;
    IDirect3DDevice8* pDevice = nullptr;
    platform::device::BufferData data;
    // The largest index of the range last drawn, so a draw can be checked
    // against the vertex buffer without scanning every frame.
    UINT iCachedStart = 0;
    UINT iCachedCount = 0;
    unsigned iCachedWrites = ~0u;
    UINT iCachedMax = 0;
};

struct IDirect3DTexture8::State
{
    ULONG iRefs = 1;
    IDirect3DDevice8* pDevice = nullptr;
    int iWidth = 0;
    int iHeight = 0;
    unsigned uGlName = 0;
};

struct ID3DXFont::State
{
    ULONG iRefs = 1;
    IDirect3DDevice8* pDevice = nullptr;
    platform::device::FontFace* pFace = nullptr;
    platform::gl::GlFontAtlas* pAtlas = nullptr; // null for the null backend
    ID3DXFont* pNextFree = nullptr;
};

struct IDirect3D8::State
{
    ULONG iRefs = 1;
};

struct IDirect3DDevice8::State
{
    ULONG iRefs = 1;
    IDirect3D8* pDirect3D = nullptr; // holds a reference
    HWND hWindow = nullptr;
    int iWidth = 0;
    int iHeight = 0;
    // The back buffer was sized from the window's client area and no frame
    // has been presented: it may still take the client's settled size.
    bool bSizeFollowsClient = false;
    bool bInScene = false;
    State* pNextDevice = nullptr; // every live device, for the window's news

    platform::gl::RenderStates states;

    // Bindings hold no reference: the owner's Release destroys the object,
    // which then unbinds itself, so no binding ever dangles.
    IDirect3DTexture8* pTexture = nullptr;
    DWORD dwFVF = 0;
    IDirect3DVertexBuffer8* pStream = nullptr;
    UINT iStride = 0;
    IDirect3DIndexBuffer8* pIndices = nullptr;
    UINT iBaseVertex = 0;

    Matrix4 matWorld;
    Matrix4 matView;
    Matrix4 matProjection;
    unsigned iTransformGeneration = 0; // bumped by every SetTransform
    // W·V·P as of iProductGeneration, so a draw multiplies only after a SetTransform.
    Matrix4 matProduct;
    unsigned iProductGeneration = ~0u;

    platform::render::RenderQueue* pQueue = nullptr; // null for the null backend
};

namespace platform::device
{

// The device's command queue, null for the null backend.
render::RenderQueue* QueueOf(IDirect3DDevice8* pDevice);

} // namespace platform::device
