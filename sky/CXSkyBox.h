#pragma once
// The sky: an axis-aligned box of six textured faces fixed in world space,
// seen from inside. It sets no fill mode, depth or cull state, so it draws in
// whatever the object before it left: the water's wireframe toggle reaches it.

#include "platform/api/D3D8.h"
#include "sky/SkyFaces.h"

struct SkyVertex
{
    float x, y, z;
    float u, v;
};

static_assert(sizeof(SkyVertex) == 20, "the stride the sky box draws with");

class CXSkyBox
{
  public:
    // The images come in the caller's order (front, back, left, right, top,
    // bottom); the faces are kept in SkyFace order. A face whose image cannot
    // be loaded keeps a null texture and shows the device's plain grey.
    // False only for a null device address, which creates nothing.
    bool Create(IDirect3DDevice8** ppDevice, const char* szFront, const char* szBack,
                const char* szLeft, const char* szRight, const char* szTop, const char* szBottom,
                float x, float y, float z, float fWidth, float fHeight, float fDepth);
    void Render();
    void Release();

    // The face's six vertices for the box from fLow (X0, Y0, Z0) to fHigh (X1, Y1, Z1).
    static void BuildFace(int iFace, const float (&fLow)[3], const float (&fHigh)[3],
                          SkyVertex (&vv)[kSkyFaceVertices]);

    IDirect3DDevice8* pDevice = nullptr; // borrowed: no reference taken
    IDirect3DTexture8* pTextures[SKY_FACES] = {};
    IDirect3DVertexBuffer8* pVertexBuffers[SKY_FACES] = {};
    DWORD dwFVF = 0;
};
