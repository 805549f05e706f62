#pragma once
// The player's ball: a unit sphere of 15 stacks and 12 slices with a colour
// ramp over its vertices, drawn unlit as one indexed triangle strip, scaled
// about its centre and then moved.

#include "math/Vec3.h"
#include "platform/api/D3D8.h"

struct SphereVertex
{
    Vec3 position;
    Vec3 normal;
    DWORD diffuse; // packed ARGB
};

static_assert(sizeof(SphereVertex) == 28, "the stride the ball draws with");

class CXSphere
{
  public:
    // Builds both buffers and puts the ball at the origin with scale 1. A
    // null address does nothing; a buffer that cannot be made is left empty
    // and the ball is not drawn.
    void Create(IDirect3DDevice8** ppDevice);
    void SetPosition(float x, float y, float z);
    void SetScale(float s);
    void Render();
    void Release();

    Vec3 vPos = Vec3(0.0f, 0.0f, 0.0f);
    Vec3 vScale = Vec3(0.0f, 0.0f, 0.0f);
    IDirect3DDevice8* pDevice = nullptr; // borrowed: no reference taken
    IDirect3DVertexBuffer8* pVertexBuffer = nullptr;
    IDirect3DIndexBuffer8* pIndexBuffer = nullptr;
    int iNumVertices = 0;
    int iNumIndices = 0;
    int iNumPolys = 0;
};
