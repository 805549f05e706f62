#pragma once
// The device the scene draws with: the Direct3D 8 operations the program uses,
// with their names and constant values, over OpenGL 3.3 core on the desktop
// and WebGL2 in a browser page. No SDL or GL header reaches the scene from here.
//
// Every object is reference-counted: created with a count of 1, AddRef adds
// one, Release drops one and destroys the object at 0. The owner releases once.
// A buffer, texture or font holds a reference to its device, and the device
// one to its Direct3D object, so a wrong release order leaves nothing
// dangling. Binding (SetTexture, SetStreamSource, SetIndices) takes none: an
// object destroyed while bound is unbound with it.
//
// Initial states: depth test on (the automatic depth buffer) with
// less-or-equal, solid fill, counter-clockwise culling, lighting on, stage 0
// modulating texture by diffuse, no texture, identity transforms. Lit, a
// vertex colour is black (no lights, no ambient); a format without a colour
// is white; stage 0 with no texture samples mid grey (0x80); point sampling
// with wrapping coordinates. A draw that would read past its buffers is
// refused with D3DERR_INVALIDCALL and draws nothing.

#include "math/Matrix4.h"
#include "platform/api/Win32.h"

using D3DCOLOR = DWORD;
using ULONG = std::uint32_t;
using D3DMATRIX = Matrix4;

inline constexpr HRESULT S_OK = 0;
inline constexpr HRESULT E_FAIL = static_cast<HRESULT>(0x80004005u);
inline constexpr HRESULT E_OUTOFMEMORY = static_cast<HRESULT>(0x8007000Eu);
inline constexpr HRESULT D3DERR_INVALIDCALL = static_cast<HRESULT>(0x8876086Cu);
inline constexpr HRESULT D3DERR_NOTAVAILABLE = static_cast<HRESULT>(0x8876086Au);
inline constexpr bool SUCCEEDED(HRESULT hr)
{
    return hr >= 0;
}
inline constexpr bool FAILED(HRESULT hr)
{
    return hr < 0;
}

inline constexpr UINT D3D_SDK_VERSION = 220;
inline constexpr UINT D3DADAPTER_DEFAULT = 0;

enum D3DDEVTYPE : DWORD
{
    D3DDEVTYPE_HAL = 1,
};

inline constexpr DWORD D3DCREATE_SOFTWARE_VERTEXPROCESSING = 0x00000020;

enum D3DFORMAT : DWORD
{
    D3DFMT_UNKNOWN = 0,
    D3DFMT_A8R8G8B8 = 21,
    D3DFMT_X8R8G8B8 = 22,
    D3DFMT_D16 = 80,
    D3DFMT_INDEX16 = 101,
};

enum D3DMULTISAMPLE_TYPE : DWORD
{
    D3DMULTISAMPLE_NONE = 0,
};

enum D3DSWAPEFFECT : DWORD
{
    D3DSWAPEFFECT_DISCARD = 1,
};

enum D3DPOOL : DWORD
{
    D3DPOOL_DEFAULT = 0,
    D3DPOOL_MANAGED = 1,
};

inline constexpr DWORD D3DUSAGE_WRITEONLY = 0x00000008;

enum D3DTRANSFORMSTATETYPE : DWORD
{
    D3DTS_VIEW = 2,
    D3DTS_PROJECTION = 3,
    D3DTS_WORLD = 256,
};

enum D3DRENDERSTATETYPE : DWORD
{
    D3DRS_ZENABLE = 7,
    D3DRS_FILLMODE = 8,
    D3DRS_CULLMODE = 22,
    D3DRS_LIGHTING = 137,
};

inline constexpr DWORD D3DZB_FALSE = 0;
inline constexpr DWORD D3DZB_TRUE = 1;
inline constexpr DWORD D3DFILL_WIREFRAME = 2;
inline constexpr DWORD D3DFILL_SOLID = 3;
inline constexpr DWORD D3DCULL_NONE = 1;
inline constexpr DWORD D3DCULL_CW = 2;
inline constexpr DWORD D3DCULL_CCW = 3;

enum D3DTEXTURESTAGESTATETYPE : DWORD
{
    D3DTSS_COLOROP = 1,
    D3DTSS_COLORARG1 = 2,
    D3DTSS_COLORARG2 = 3,
};

inline constexpr DWORD D3DTOP_SELECTARG1 = 2;
inline constexpr DWORD D3DTOP_MODULATE = 4;
inline constexpr DWORD D3DTA_DIFFUSE = 0;
inline constexpr DWORD D3DTA_CURRENT = 1;
inline constexpr DWORD D3DTA_TEXTURE = 2;

enum D3DPRIMITIVETYPE : DWORD
{
    D3DPT_LINELIST = 2, // the program draws none; WebGL2's wireframe does
    D3DPT_TRIANGLELIST = 4,
    D3DPT_TRIANGLESTRIP = 5,
};

inline constexpr DWORD D3DCLEAR_TARGET = 0x00000001;
inline constexpr DWORD D3DCLEAR_ZBUFFER = 0x00000002;

// Vertex format codes: the fields of a vertex record, in order.
inline constexpr DWORD D3DFVF_XYZ = 0x002;
inline constexpr DWORD D3DFVF_NORMAL = 0x010;
inline constexpr DWORD D3DFVF_DIFFUSE = 0x040;
inline constexpr DWORD D3DFVF_TEX1 = 0x100;

struct D3DDISPLAYMODE
{
    UINT Width;
    UINT Height;
    UINT RefreshRate;
    D3DFORMAT Format;
};

struct D3DPRESENT_PARAMETERS
{
    UINT BackBufferWidth;
    UINT BackBufferHeight;
    D3DFORMAT BackBufferFormat;
    UINT BackBufferCount;
    D3DMULTISAMPLE_TYPE MultiSampleType;
    D3DSWAPEFFECT SwapEffect;
    HWND hDeviceWindow;
    BOOL Windowed;
    BOOL EnableAutoDepthStencil;
    D3DFORMAT AutoDepthStencilFormat;
    DWORD Flags;
    UINT FullScreen_RefreshRateInHz;
    UINT FullScreen_PresentationInterval;
};

struct D3DRECT
{
    LONG x1;
    LONG y1;
    LONG x2;
    LONG y2;
};

class IDirect3DDevice8;
// A vertex or index buffer. Lock hands back the bytes last written, even for a
// write-only buffer: the height query and the wave update read their vertices
// back. So the bytes live here, and Unlock uploads them.
class IDirect3DVertexBuffer8
{
  public:
    ULONG AddRef();
    ULONG Release();
    // iSize 0 means the whole buffer. A range past the end fails and hands back null.
    HRESULT Lock(UINT iOffset, UINT iSize, BYTE** ppData, DWORD dwFlags);
    HRESULT Unlock();

    // Platform-owned state follows; the program never touches it.
    struct State;
    State* pState = nullptr;
};

class IDirect3DIndexBuffer8
{
  public:
    ULONG AddRef();
    ULONG Release();
    HRESULT Lock(UINT iOffset, UINT iSize, BYTE** ppData, DWORD dwFlags);
    HRESULT Unlock();

    struct State;
    State* pState = nullptr;
};

// A texture stage 0 can sample, (0, 0) at the image's top-left.
class IDirect3DTexture8
{
  public:
    ULONG AddRef();
    ULONG Release();

    struct State;
    State* pState = nullptr;
};

class IDirect3DDevice8
{
  public:
    ULONG AddRef();
    ULONG Release();

    // One frame: Clear, BeginScene, the draws, EndScene, Present.
    HRESULT Clear(DWORD dwCount, const D3DRECT* pRects, DWORD dwFlags, D3DCOLOR dwColour, float fZ,
                  DWORD dwStencil);
    HRESULT BeginScene();
    HRESULT EndScene();
    // Shows the back buffer in the device window's current client area.
    HRESULT Present(const RECT* pSourceRect, const RECT* pDestRect, HWND hDestWindowOverride,
                    const void* pDirtyRegion);

    // States persist across draws and frames until set again.
    HRESULT SetTransform(D3DTRANSFORMSTATETYPE eState, const D3DMATRIX* pMatrix);
    HRESULT SetRenderState(D3DRENDERSTATETYPE eState, DWORD dwValue);
    HRESULT SetTextureStageState(DWORD dwStage, D3DTEXTURESTAGESTATETYPE eType, DWORD dwValue);
    HRESULT SetTexture(DWORD dwStage, IDirect3DTexture8* pTexture);
    HRESULT SetVertexShader(DWORD dwFVF);
    HRESULT SetStreamSource(UINT iStream, IDirect3DVertexBuffer8* pBuffer, UINT iStride);
    HRESULT SetIndices(IDirect3DIndexBuffer8* pIndexData, UINT iBaseVertexIndex);

    HRESULT DrawPrimitive(D3DPRIMITIVETYPE eType, UINT iStartVertex, UINT iPrimitiveCount);
    HRESULT DrawIndexedPrimitive(D3DPRIMITIVETYPE eType, UINT iMinIndex, UINT iNumVertices,
                                 UINT iStartIndex, UINT iPrimitiveCount);

    HRESULT CreateVertexBuffer(UINT iLength, DWORD dwUsage, DWORD dwFVF, D3DPOOL ePool,
                               IDirect3DVertexBuffer8** ppVertexBuffer);
    HRESULT CreateIndexBuffer(UINT iLength, DWORD dwUsage, D3DFORMAT eFormat, D3DPOOL ePool,
                              IDirect3DIndexBuffer8** ppIndexBuffer);

    struct State;
    State* pState = nullptr;
};

class IDirect3D8
{
  public:
    ULONG AddRef();
    ULONG Release();
    HRESULT GetAdapterDisplayMode(UINT iAdapter, D3DDISPLAYMODE* pMode);
    // Null in *ppDevice, and a failure, when no window or no OpenGL 3.3 context
    // can be had; the cause is on stderr.
    HRESULT CreateDevice(UINT iAdapter, D3DDEVTYPE eDeviceType, HWND hFocusWindow,
                         DWORD dwBehaviorFlags, D3DPRESENT_PARAMETERS* pParameters,
                         IDirect3DDevice8** ppDevice);

    struct State;
    State* pState = nullptr;
};

// Null when the graphics system cannot be reached at all.
IDirect3D8* Direct3DCreate8(UINT iSDKVersion);
