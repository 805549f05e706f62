#pragma once
// The landscape: a mesh with one vertex per sample of an 8-bit height map,
// textured with a separate colour map, and the ground height under a point.

#include "math/Vec3.h"
#include "platform/api/D3D8.h"
#include "terrain/HeightQuery.h"
#include "terrain/TerrainMesh.h"

class CXTerrain
{
  public:
    // False for a null device (quietly) or a height map that cannot become a
    // mesh (after the message box "Error Loading Bitmap"). A terrain left
    // without a mesh draws nothing and answers 0.0.
    bool Create(IDirect3DDevice8** ppDevice, LPCSTR szHeightMap, LPCSTR szColourMap, float fScaleX,
                float fScaleZ, float fScaleHeight);
    void SetPosition(float x, float y, float z);
    void Render();
    void Release();

    // The ground height under the point's x and z, in the terrain's own frame;
    // 0.0 where no triangle lies under it.
    float GetHeight(Vec3 vPosition);
    float GetHeightAt(float x, float z);
    // The same answer by testing every triangle in order: the reference the
    // faster query is held to.
    float GetHeightAtByScan(float x, float z);

  private:
    Vec3 OwnFramePoint(float x, float z) const;
    bool BuildMesh(const BitmapFile& heightMap);

    IDirect3DDevice8* pDevice = nullptr;
    IDirect3DIndexBuffer8* pIndexBuffer = nullptr;
    IDirect3DVertexBuffer8* pVertexBuffer = nullptr;
    IDirect3DTexture8* pTexture = nullptr;
    DWORD dwFVF = 0;
    int iNumPolys = 0;
    int iNumVertices = 0;
    float fScaleX = 0.0f;
    float fScaleZ = 0.0f;
    float fScaleHeight = 0.0f;
    int iMapWidth = 0;
    int iMapHeight = 0;
    Vec3 vPos = Vec3(0.0f, 0.0f, 0.0f);
    // The mesh's positions and indices in ordinary memory: the index buffer
    // is write-only, and the per-frame query must not lock the device.
    CXHeightQuery heightQuery;
};
