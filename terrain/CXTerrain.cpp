#include "terrain/CXTerrain.h"

#include <cstdio>
#include <cstring>
#include <vector>

#include "math/Matrix4.h"
#include "platform/api/D3DX8.h"

namespace
{

constexpr LPCSTR kLoadError = "Error Loading Bitmap";

template <class T> void ReleaseOnce(T*& pObject)
{
    if (pObject)
        pObject->Release();
    pObject = nullptr;
}

// Copies into a buffer through its lock; a lock that hands back nothing leaves
// the buffer as it was.
template <class Buffer> void Upload(Buffer* pBuffer, const void* pData, std::size_t iSize)
{
    if (!pBuffer)
        return;
    BYTE* pLocked = nullptr;
    pBuffer->Lock(0, 0, &pLocked, 0);
    if (pLocked)
        std::memcpy(pLocked, pData, iSize);
    pBuffer->Unlock();
}

} // namespace

bool CXTerrain::Create(IDirect3DDevice8** ppDevice, LPCSTR szHeightMap, LPCSTR szColourMap,
                       float fX, float fZ, float fHeight)
{
    if (!ppDevice || !*ppDevice)
        return false;
    pDevice = *ppDevice;
    fScaleX = fX;
    fScaleZ = fZ;
    fScaleHeight = fHeight;
    vPos = Vec3(0.0f, 0.0f, 0.0f);
    D3DXCreateTextureFromFileA(pDevice, szColourMap, &pTexture);

    // The size and every reason for refusing the map come from the file's own
    // headers: a map the build would misread is refused, never half-built.
    BitmapFile heightMap;
    const bool bRead = ReadBitmapFile(&heightMap, szHeightMap);
    const char* szFault = bRead ? TerrainMapFault(heightMap) : "cannot be read as a bitmap";
    if (szFault)
    {
        FreeBitmapPixels(&heightMap);
        // The box shows the program's own text; the file (the full path tried,
        // so the user sees which media folder served) and the cause go to stderr.
        char szFile[4096];
        if (!PlatformNativePath(szHeightMap, szFile, sizeof szFile))
            std::snprintf(szFile, sizeof szFile, "%s", szHeightMap);
        std::fprintf(stderr, "CXTerrain::Create: height map %s: %s\n", szFile, szFault);
        MessageBoxA(nullptr, kLoadError, kLoadError, MB_OK);
        return false;
    }
    const bool bBuilt = BuildMesh(heightMap);
    FreeBitmapPixels(&heightMap);
    return bBuilt;
}

bool CXTerrain::BuildMesh(const BitmapFile& heightMap)
{
    iMapWidth = TerrainMapWidth(heightMap);
    iMapHeight = TerrainMapHeight(heightMap);
    iNumVertices = iMapWidth * iMapHeight;
    iNumPolys = (iMapWidth - 1) * (iMapHeight - 1) * 2;

    std::vector<TerrainVertex> vertices(static_cast<std::size_t>(iNumVertices));
    std::vector<WORD> indices(static_cast<std::size_t>(iNumPolys) * 3);
    WriteTerrainVertices(vertices.data(), heightMap, {fScaleX, fScaleZ, fScaleHeight});
    WriteTerrainIndices(indices.data(), iMapWidth, iMapHeight);

    const UINT iIndexBytes = static_cast<UINT>(indices.size() * sizeof(WORD));
    const UINT iVertexBytes = static_cast<UINT>(vertices.size() * sizeof(TerrainVertex));
    pDevice->CreateIndexBuffer(iIndexBytes, D3DUSAGE_WRITEONLY, D3DFMT_INDEX16, D3DPOOL_DEFAULT,
                               &pIndexBuffer);
    dwFVF = TERRAIN_FVF;
    pDevice->CreateVertexBuffer(iVertexBytes, 0, dwFVF, D3DPOOL_MANAGED, &pVertexBuffer);
    Upload(pVertexBuffer, vertices.data(), iVertexBytes);
    Upload(pIndexBuffer, indices.data(), iIndexBytes);

    heightQuery.Build(vertices.data(), iNumVertices, indices.data(), iNumPolys, iMapWidth - 1,
                      iMapHeight - 1);
    return true;
}

// y is not kept: the height query answers in the terrain's own frame and does
// not add y back, so a raised mesh would no longer match its own ground.
void CXTerrain::SetPosition(float x, float, float z)
{
    vPos.x = x;
    vPos.z = z;
}

void CXTerrain::Render()
{
    // Without a mesh, nothing to draw and no state to set.
    if (iNumPolys == 0 || !pVertexBuffer || !pIndexBuffer)
        return;
    Matrix4 matPos;
    D3DXMatrixTranslation(&matPos, vPos.x, vPos.y, vPos.z);
    const Matrix4 matWorld = matPos;
    pDevice->SetTransform(D3DTS_WORLD, &matWorld);
    pDevice->SetStreamSource(0, pVertexBuffer, sizeof(TerrainVertex));
    pDevice->SetVertexShader(dwFVF);
    pDevice->SetIndices(pIndexBuffer, 0);
    pDevice->SetTexture(0, pTexture);
    pDevice->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    pDevice->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    pDevice->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, static_cast<UINT>(iNumVertices), 0,
                                  static_cast<UINT>(iNumPolys));
}

// Releases what exists, in the order index buffer, vertex buffer, texture,
// and forgets it, so that nothing released is drawn or released again.
void CXTerrain::Release()
{
    ReleaseOnce(pIndexBuffer);
    ReleaseOnce(pVertexBuffer);
    ReleaseOnce(pTexture);
    iNumPolys = 0;
    iNumVertices = 0;
    heightQuery.Clear();
}

float CXTerrain::GetHeight(Vec3 vPosition)
{
    return GetHeightAt(vPosition.x, vPosition.z);
}

float CXTerrain::GetHeightAt(float x, float z)
{
    return heightQuery.Height(OwnFramePoint(x, z));
}

float CXTerrain::GetHeightAtByScan(float x, float z)
{
    return heightQuery.ScanHeight(OwnFramePoint(x, z));
}

Vec3 CXTerrain::OwnFramePoint(float x, float z) const
{
    Matrix4 matPos;
    D3DXMatrixTranslation(&matPos, -vPos.x, -vPos.y, -vPos.z);
    const Matrix4 matWorld = matPos;
    const Vec3 vPointTemp(x, 0.0f, z);
    Vec3 vPoint;
    D3DXVec3TransformCoord(&vPoint, &vPointTemp, &matWorld);
    return vPoint;
}
