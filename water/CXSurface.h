#pragma once
// The water: a 30 × 30 cell grid across the origin, 60 units on a side, one
// texture stretched once over it, heights rewritten every frame by four sine
// waves. Space flips the fill mode, and because nothing restores it, the flip
// reaches everything drawn after the water too.

#include "math/Vec3.h"
#include "platform/api/D3D8.h"

struct SurfaceVertex
{
    Vec3 position;
    Vec3 normal;
    float u; // along x
    float v; // along z
};

static_assert(sizeof(SurfaceVertex) == 32, "the stride the water draws with");

class CXSurface
{
  public:
    CXSurface() = default;

    // False for a null address; nothing is touched then.
    bool Create(IDirect3DDevice8** ppDevice);
    // Throws the message text itself (const char*) when the image cannot be
    // loaded; the old texture is gone by then.
    void SetTexture(const char* szPath);
    void Update();
    void Render();
    void Release();

    bool BuildIndices();
    bool BuildVertices();
    void ComputeNormals();

    // The wave clock and the fill-mode toggle are shared by every surface and
    // never reset by the program. A test process makes many surfaces, so tests
    // read the clock and put both back to their start.
    struct WaveClock
    {
        float fPhase;
        DWORD dwNextTick;
    };
    static WaveClock GetWaveClock();
    static void ResetSharedState();

    IDirect3DDevice8* pDevice = nullptr; // borrowed: no reference taken
    IDirect3DVertexBuffer8* pVertexBuffer = nullptr;
    IDirect3DIndexBuffer8* pIndexBuffer = nullptr;
    IDirect3DTexture8* pTexture = nullptr;
    UINT iNumVertices = 0;
    UINT iNumPolys = 0;
    int iCellsX = 0;
    int iCellsZ = 0;
    DWORD dwFVF = D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_TEX1;
    float fAmplitude = 0.0f;
};
