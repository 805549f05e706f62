#pragma once
// The platform's private records behind the handles it gives out, and the
// calls its files make on one another. Only platform/*.cpp include this; no
// SDL or GL header comes in through it.

#include "platform/D3DX8.h"
#include "platform/TestSeams.h"

struct SDL_Window;
struct GlDevice;
struct GlContext;
struct GlFontAtlas;
struct FontFace;

namespace platform
{

void CountObjectCreated();
void CountObjectDestroyed();
seams::Backend CurrentBackend();

// SDL video, shared by the program's window and any window a device makes for
// itself. The driver is fixed by the backend of the first user.
bool AcquireVideo(seams::Backend eBackend, const char* szWho);
void ReleaseVideo();

// The program's window, as far as the device needs it.
SDL_Window* SdlWindowOf(HWND hWnd);
bool ClientSizeOf(HWND hWnd, int* pWidth, int* pHeight);
bool IsWindowDestroyed(HWND hWnd);

// Vertex format codes.
struct FvfLayout
{
    UINT iSize;
    int iNormal; // byte offsets, -1 when absent
    int iDiffuse;
    int iTexCoord;
};
bool DecodeFvf(DWORD dwFVF, FvfLayout* pLayout);

} // namespace platform

namespace seams
{
void RunPresentHook();
} // namespace seams

// The bytes of a vertex or index buffer and what the GL side has of them.
struct BufferData
{
    BYTE* pBytes = nullptr;
    UINT iLength = 0;
    bool bDirty = true;   // written since the last upload
    unsigned iWrites = 0; // counts Unlocks, so cached facts about the bytes can expire
    unsigned uGlName = 0;
};

struct IDirect3DVertexBuffer8::State
{
    ULONG iRefs = 1;
    IDirect3DDevice8* pDevice = nullptr; // holds a reference
    DWORD dwFVF = 0;
    BufferData data;
};

struct IDirect3DIndexBuffer8::State
{
    ULONG iRefs = 1;
    IDirect3DDevice8* pDevice = nullptr;
    BufferData data;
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
    FontFace* pFace = nullptr;
    GlFontAtlas* pAtlas = nullptr; // null for the null backend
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
    seams::Backend eBackend = seams::Backend::Null;
    HWND hWindow = nullptr;
    int iWidth = 0;
    int iHeight = 0;
    bool bInScene = false;

    DWORD dwZEnable = D3DZB_TRUE;
    DWORD dwFillMode = D3DFILL_SOLID;
    DWORD dwCullMode = D3DCULL_CCW;
    DWORD dwLighting = TRUE;
    DWORD dwColourOp = D3DTOP_MODULATE;
    DWORD dwColourArg1 = D3DTA_TEXTURE;
    DWORD dwColourArg2 = D3DTA_CURRENT;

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

    GlDevice* pGl = nullptr; // null for the null backend
};

// The GL side of a device. Every call expects a device made with a GL backend.
// These run on the program's thread and hand the work to the device's render
// thread (GlQueue.cpp): draws, clears, text and the present are queued and the
// call returns; whatever must answer (a new object's name, the pixels) waits
// for the render thread to catch up first.
namespace gl
{
HRESULT CreateDevice(IDirect3DDevice8::State* pDevice, SDL_Window* pWindow, GlDevice** ppGl);
void DestroyDevice(GlDevice* pGl);
void Clear(GlDevice* pGl, DWORD dwCount, const D3DRECT* pRects, DWORD dwFlags, D3DCOLOR dwColour,
           float fZ);
void Present(GlDevice* pGl, HWND hWindow);
void Draw(GlDevice* pGl, const IDirect3DDevice8::State& device, D3DPRIMITIVETYPE eType, UINT iFirst,
          UINT iCount, bool bIndexed);
bool ReadBack(GlDevice* pGl, DWORD* pPixels, int nWidth, int nHeight);

unsigned CreateBuffer(GlDevice* pGl, UINT iLength);
void DestroyBuffer(GlDevice* pGl, unsigned uName);
unsigned CreateTexture(GlDevice* pGl, const BYTE* pRgba, int iWidth, int iHeight);
void DestroyTexture(GlDevice* pGl, unsigned uName);
int MaxTextureSize(GlDevice* pGl);

// Text: one coverage atlas per face per device, and one batched draw.
struct TextQuad
{
    float x0, y0, x1, y1; // back-buffer pixels, y down
    float u0, v0, u1, v1;
};
GlFontAtlas* AtlasFor(GlDevice* pGl, const FontFace* pFace, const BYTE* pCoverage, int iWidth,
                      int iHeight);
void DrawText(GlDevice* pGl, GlFontAtlas* pAtlas, const TextQuad* pQuads, int iCount,
              D3DCOLOR dwColour);
} // namespace gl

// The GL context itself (GlDevice.cpp). Every call runs on the thread the
// context is current on: the render thread, or the program's thread while the
// render thread does not exist yet or any more.
namespace gl::run
{
// What one draw needs of the device's state, copied when the draw is made.
struct DrawCall
{
    Matrix4 matWorldViewProjection;
    D3DPRIMITIVETYPE eType;
    UINT iFirst;
    UINT iCount;
    bool bIndexed;
    unsigned uVertexBuffer;
    unsigned uIndexBuffer;
    unsigned uTexture; // 0 for none
    DWORD dwFVF;
    UINT iStride;
    UINT iBaseVertex;
    DWORD dwZEnable;
    DWORD dwFillMode;
    DWORD dwCullMode;
    DWORD dwLighting;
    DWORD dwColourOp;
    DWORD dwColourArg1;
    DWORD dwColourArg2;
};

// Leaves the context current on the calling thread.
HRESULT CreateContext(IDirect3DDevice8::State* pDevice, SDL_Window* pWindow, GlContext** ppGl);
void DestroyContext(GlContext* pGl);
void MakeCurrent(GlContext* pGl);
void ReleaseCurrent(GlContext* pGl);
SDL_Window* WindowOf(GlContext* pGl);
int MaxTextureSize(GlContext* pGl);

void Clear(GlContext* pGl, DWORD dwCount, const D3DRECT* pRects, DWORD dwFlags, D3DCOLOR dwColour,
           float fZ);
// Shows the back buffer scaled to a drawable of the given size.
void Present(GlContext* pGl, int iWidth, int iHeight);
void Upload(GlContext* pGl, unsigned uName, const BYTE* pBytes, UINT iLength);
void Draw(GlContext* pGl, const DrawCall& call);
bool ReadBack(GlContext* pGl, DWORD* pPixels, int nWidth, int nHeight);

unsigned CreateBuffer(GlContext* pGl, UINT iLength);
void DestroyBuffer(GlContext* pGl, unsigned uName);
unsigned CreateTexture(GlContext* pGl, const BYTE* pRgba, int iWidth, int iHeight);
void DestroyTexture(GlContext* pGl, unsigned uName);

// The atlas already made for a face, or null. Reads only what AtlasFor
// writes, so the program's thread may ask while the render thread draws.
GlFontAtlas* FindAtlas(GlContext* pGl, const FontFace* pFace);
GlFontAtlas* AtlasFor(GlContext* pGl, const FontFace* pFace, const BYTE* pCoverage, int iWidth,
                      int iHeight);
void DrawText(GlContext* pGl, GlFontAtlas* pAtlas, const TextQuad* pQuads, int iCount,
              D3DCOLOR dwColour);
} // namespace gl::run

// The GL side of a device, null for the null backend.
GlDevice* GlOf(IDirect3DDevice8* pDevice);
