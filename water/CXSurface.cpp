#include "water/CXSurface.h"

#include <cstring>

#include "math/Matrix4.h"
#include "math/Scalar.h"
#include "platform/api/D3DX8.h"
#include "platform/api/Win32.h"

namespace
{

constexpr int kCells = 30;
constexpr float kMinX = -30.0f, kMaxX = 30.0f;
constexpr float kMinZ = -30.0f, kMaxZ = 30.0f;
constexpr float kStartHeight = 0.1f;
constexpr float kAmplitude = 0.2f;
constexpr float kPhaseStep = 0.06f;
constexpr DWORD kPhaseInterval = 100; // ms
constexpr int kMaxVertices = 10000;
const char* const kTextureError = " Error Setting Texture In 'CXSurface::SetTexture(..)'";

static_assert((kCells + 1) * (kCells + 1) <= kMaxVertices,
              "every vertex needs a slot in the triangle counter table");

float g_wavePhase = 1.0f;
DWORD g_nextWaveTick = 0;
bool g_wireframe = false;

// Triangles using each vertex, for one normal pass, and the sums of their face
// normals. The sums live here rather than in the 32-byte vertex records, which
// halves the memory each triangle touches; each vertex still adds its faces in
// index order, so the normals are the same floats. Static so the per-frame
// pass allocates nothing.
int iPolysTouchVertex[kMaxVertices];
Vec3 g_aNormalSums[kMaxVertices];

// The grid coordinate 0..1 of column or row n: both the texture coordinate and
// the wave argument, so Create and Update must form it the same way.
float GridCoord(int n, int iCells)
{
    return static_cast<float>(n) / static_cast<float>(iCells);
}

// Each wave depends on the column alone or on the row alone, so its term is
// taken once per column or row: 4 × 31 sines a frame instead of 4 × 961. The
// terms are the same floats a per-vertex evaluation makes, and Update adds
// them in the same order, so every height comes out to the same bit.
struct WaveTerms
{
    float fCoord;  // s of the column or t of the row
    float fFirst;  // sin(20·s + φ)·A, or the same of t
    float fSecond; // sin(50·s + φ + 1)·(0.2·A), or sin(60·t + φ + 2)·(0.2·A)
};
WaveTerms g_aColumnTerms[kMaxVertices];
WaveTerms g_aRowTerms[kMaxVertices];

void FillColumnTerms(int iCells, float fPhase, float fAmp)
{
    for (int i = 0; i <= iCells; ++i)
    {
        const float s = GridCoord(i, iCells);
        g_aColumnTerms[i] = {s, SinF(20.0f * s + fPhase) * fAmp,
                             SinF(50.0f * s + fPhase + 1.0f) * (0.2f * fAmp)};
    }
}

void FillRowTerms(int iCells, float fPhase, float fAmp)
{
    for (int j = 0; j <= iCells; ++j)
    {
        const float t = GridCoord(j, iCells);
        g_aRowTerms[j] = {t, SinF(20.0f * t + fPhase) * fAmp,
                          SinF(60.0f * t + fPhase + 2.0f) * (0.2f * fAmp)};
    }
}

} // namespace

CXSurface::WaveClock CXSurface::GetWaveClock()
{
    return {g_wavePhase, g_nextWaveTick};
}

void CXSurface::ResetSharedState()
{
    g_wavePhase = 1.0f;
    g_nextWaveTick = 0;
    g_wireframe = false;
}

bool CXSurface::Create(IDirect3DDevice8** ppDevice)
{
    if (!ppDevice)
        return false;
    pDevice = *ppDevice;
    iCellsX = kCells;
    iCellsZ = kCells;
    iNumPolys = static_cast<UINT>(iCellsX * iCellsZ * 2);
    iNumVertices = static_cast<UINT>((iCellsX + 1) * (iCellsZ + 1));
    BuildIndices();
    BuildVertices();
    return true;
}

bool CXSurface::BuildIndices()
{
    if (!pDevice)
        return true;
    pDevice->CreateIndexBuffer(iNumPolys * 6, D3DUSAGE_WRITEONLY, D3DFMT_INDEX16, D3DPOOL_DEFAULT,
                               &pIndexBuffer);
    BYTE* pBytes = nullptr;
    if (!pIndexBuffer || FAILED(pIndexBuffer->Lock(0, iNumPolys * 6, &pBytes, 0)) || !pBytes)
        return true;
    WORD* pIndices = reinterpret_cast<WORD*>(pBytes);
    const int iW = iCellsZ + 1;
    for (int i = 0; i < iCellsX; ++i)
    {
        for (int j = 0; j < iCellsZ; ++j)
        {
            const WORD p00 = static_cast<WORD>(i * iW + j);
            const WORD p01 = static_cast<WORD>(i * iW + j + 1);
            const WORD p10 = static_cast<WORD>((i + 1) * iW + j);
            const WORD p11 = static_cast<WORD>((i + 1) * iW + j + 1);
            // (third - first) x (second - first) points up on a flat cell:
            // the face normal ComputeNormals forms.
            const WORD cell[6] = {p00, p11, p01, p00, p10, p11};
            std::memcpy(pIndices, cell, sizeof(cell));
            pIndices += 6;
        }
    }
    pIndexBuffer->Unlock();
    return true;
}

bool CXSurface::BuildVertices()
{
    fAmplitude = kAmplitude;
    if (!pDevice)
        return true;
    const UINT iBytes = iNumVertices * sizeof(SurfaceVertex);
    pDevice->CreateVertexBuffer(iBytes, D3DUSAGE_WRITEONLY, 0, D3DPOOL_DEFAULT, &pVertexBuffer);
    BYTE* pBytes = nullptr;
    if (!pVertexBuffer || FAILED(pVertexBuffer->Lock(0, iBytes, &pBytes, 0)) || !pBytes)
        return true;
    SurfaceVertex* pVertices = reinterpret_cast<SurfaceVertex*>(pBytes);
    for (int i = 0; i <= iCellsX; ++i)
    {
        for (int j = 0; j <= iCellsZ; ++j)
        {
            const float s = GridCoord(i, iCellsX);
            const float t = GridCoord(j, iCellsZ);
            pVertices->normal = Vec3(0.0f, kStartHeight, 0.0f);
            pVertices->position =
                Vec3(kMinX + (kMaxX - kMinX) * s, kStartHeight, kMinZ + (kMaxZ - kMinZ) * t);
            pVertices->u = s;
            pVertices->v = t;
            ++pVertices;
        }
    }
    pVertexBuffer->Unlock();
    return true;
}

void CXSurface::SetTexture(const char* szPath)
{
    if (!pDevice || !szPath)
        return;
    if (pTexture)
    {
        pTexture->Release();
        pTexture = nullptr;
    }
    if (FAILED(D3DXCreateTextureFromFileA(pDevice, szPath, &pTexture)) || !pTexture)
    {
        pTexture = nullptr;
        throw kTextureError;
    }
}

void CXSurface::Update()
{
    const DWORD dwNow = GetTickCount();
    // Strict, and due from this call's tick rather than the last due time: a
    // late frame takes one step and never catches up.
    if (g_nextWaveTick < dwNow)
    {
        g_nextWaveTick = dwNow + kPhaseInterval;
        g_wavePhase = g_wavePhase + kPhaseStep;
    }
    if (!pVertexBuffer)
        return;
    BYTE* pBytes = nullptr;
    if (FAILED(pVertexBuffer->Lock(0, iNumVertices * sizeof(SurfaceVertex), &pBytes, 0)) || !pBytes)
        return;
    // The grid is written row by row into the buffer locked for iNumVertices.
    const bool bFits = iCellsX >= 0 && iCellsZ >= 0 && iCellsX < kMaxVertices &&
                       iCellsZ < kMaxVertices &&
                       (iCellsX + 1) * (iCellsZ + 1) <= static_cast<int>(iNumVertices);
    if (!bFits)
    {
        pVertexBuffer->Unlock();
        return;
    }
    SurfaceVertex* pVertices = reinterpret_cast<SurfaceVertex*>(pBytes);
    FillColumnTerms(iCellsX, g_wavePhase, fAmplitude);
    FillRowTerms(iCellsZ, g_wavePhase, fAmplitude);
    for (int i = 0; i <= iCellsX; ++i)
    {
        const WaveTerms& column = g_aColumnTerms[i];
        for (int j = 0; j <= iCellsZ; ++j)
        {
            // x and z stay as BuildVertices wrote them: they are never
            // recomputed, only the height moves.
            const WaveTerms& row = g_aRowTerms[j];
            float y = column.fFirst + row.fFirst;
            y = y + column.fSecond;
            y = y + row.fSecond;
            pVertices->position.y = y;
            pVertices->u = column.fCoord;
            pVertices->v = row.fCoord;
            ++pVertices;
        }
    }
    pVertexBuffer->Unlock();
    ComputeNormals();
}

void CXSurface::ComputeNormals()
{
    if (!pVertexBuffer || !pIndexBuffer)
        return;
    std::memset(iPolysTouchVertex, 0, sizeof(iPolysTouchVertex));
    BYTE* pIndexBytes = nullptr;
    BYTE* pVertexBytes = nullptr;
    pIndexBuffer->Lock(0, iNumPolys * 6, &pIndexBytes, 0);
    pVertexBuffer->Lock(0, iNumVertices * sizeof(SurfaceVertex), &pVertexBytes, 0);
    if (pIndexBytes && pVertexBytes && iNumVertices <= static_cast<UINT>(kMaxVertices))
    {
        const WORD* pIndices = reinterpret_cast<const WORD*>(pIndexBytes);
        SurfaceVertex* pVertices = reinterpret_cast<SurfaceVertex*>(pVertexBytes);
        std::memset(g_aNormalSums, 0, iNumVertices * sizeof(Vec3));
        for (UINT n = 0; n < iNumPolys; ++n)
        {
            const WORD a = pIndices[3 * n], b = pIndices[3 * n + 1], c = pIndices[3 * n + 2];
            // An index past the grid would read and write outside both tables.
            if (a >= iNumVertices || b >= iNumVertices || c >= iNumVertices)
                continue;
            const Vec3 v1 = pVertices[b].position - pVertices[a].position;
            const Vec3 v2 = pVertices[c].position - pVertices[a].position;
            // D3DXVec3Cross(v2, v1), twice the area long: bigger faces weigh
            // more. Formed here, in registers: the call's result read back
            // from memory stalls every triangle on store forwarding.
            const Vec3 vNormal(v2.y * v1.z - v2.z * v1.y, v2.z * v1.x - v2.x * v1.z,
                               v2.x * v1.y - v2.y * v1.x);
            ++iPolysTouchVertex[a];
            ++iPolysTouchVertex[b];
            ++iPolysTouchVertex[c];
            g_aNormalSums[a] += vNormal;
            g_aNormalSums[b] += vNormal;
            g_aNormalSums[c] += vNormal;
        }
        for (UINT k = 0; k < iNumVertices; ++k)
        {
            const Vec3& vSum = g_aNormalSums[k];
            // A true division per component: Vec3's /= multiplies by a rounded
            // reciprocal and would change the last bit of a third or a sixth.
            const float fCount = static_cast<float>(iPolysTouchVertex[k]);
            pVertices[k].normal = iPolysTouchVertex[k] < 1
                                      ? vSum
                                      : Vec3(vSum.x / fCount, vSum.y / fCount, vSum.z / fCount);
        }
    }
    pVertexBuffer->Unlock();
    pIndexBuffer->Unlock();
}

void CXSurface::Render()
{
    if (!pDevice || !pVertexBuffer || !pIndexBuffer)
        return;
    Matrix4 matWorld;
    D3DXMatrixIdentity(&matWorld);
    pDevice->SetTransform(D3DTS_WORLD, &matWorld);
    pDevice->SetTexture(0, pTexture);
    pDevice->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    pDevice->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    pDevice->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    pDevice->SetRenderState(D3DRS_LIGHTING, FALSE);
    pDevice->SetRenderState(D3DRS_ZENABLE, TRUE);
    pDevice->SetRenderState(D3DRS_FILLMODE, g_wireframe ? D3DFILL_WIREFRAME : D3DFILL_SOLID);
    // Tested after the fill mode is set, with no edge detection: a flip shows
    // from the next frame, and a held key alternates frame by frame.
    if (GetKeyState(VK_SPACE) & 0x80)
        g_wireframe = !g_wireframe;
    pDevice->SetVertexShader(dwFVF);
    pDevice->SetStreamSource(0, pVertexBuffer, sizeof(SurfaceVertex));
    pDevice->SetIndices(pIndexBuffer, 0);
    pDevice->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, iNumVertices, 0, iNumPolys);
}

void CXSurface::Release()
{
    if (pVertexBuffer)
    {
        pVertexBuffer->Release();
        pVertexBuffer = nullptr;
    }
    if (pIndexBuffer)
    {
        pIndexBuffer->Release();
        pIndexBuffer = nullptr;
    }
    if (pTexture)
    {
        pTexture->Release();
        pTexture = nullptr;
    }
}
