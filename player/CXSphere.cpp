#include "player/CXSphere.h"

#include "math/ColourValue.h"
#include "math/Matrix4.h"
#include "math/Scalar.h"

namespace
{

constexpr int kStacks = 15;
constexpr int kSlices = 12;
constexpr int kVertices = (kStacks + 1) * (kSlices + 1);
constexpr int kIndices = 2 * kStacks * (kSlices + 1);
constexpr DWORD kFVF = D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_DIFFUSE;

// Rows run from the top pole to the bottom one; each row repeats its first
// column as its last, so the seam is doubled and the strip needs no stitching
// indices: each band's pairs (k, k + slices + 1) run straight into the next.
void FillMesh(SphereVertex* pVertex, WORD* pIndices)
{
    const float fStack = D3DX_PI / kStacks;
    const float fSlice = (2.0f * D3DX_PI) / kSlices;
    // One ramp over all vertices in buffer order, not per row: the ball is
    // green at the top and magenta from just above the equator down.
    float r = 0.0f, g = 1.0f, b = 0.0f;
    WORD k = 0;
    for (int i = 0; i <= kStacks; ++i)
    {
        const float fSinI = SinF(static_cast<float>(i) * fStack);
        const float fCosI = CosF(static_cast<float>(i) * fStack);
        for (int j = 0; j <= kSlices; ++j)
        {
            const float fAngle = static_cast<float>(j) * fSlice;
            pVertex->position = Vec3(SinF(fAngle) * fSinI, fCosI, CosF(fAngle) * fSinI);
            D3DXVec3Normalize(&pVertex->normal, &pVertex->position);
            pVertex->diffuse = ColourValue(r, g, b, 1.0f);
            r += 0.02f;
            b += 0.01f;
            g -= 0.015f;
            ++pVertex;
            if (i != kStacks)
            {
                pIndices[0] = k;
                pIndices[1] = static_cast<WORD>(k + kSlices + 1);
                pIndices += 2;
                ++k;
            }
        }
    }
}

} // namespace

void CXSphere::Create(IDirect3DDevice8** ppDevice)
{
    if (!ppDevice)
        return;
    pDevice = *ppDevice;
    vPos = Vec3(0.0f, 0.0f, 0.0f);
    vScale = Vec3(1.0f, 1.0f, 1.0f);
    iNumVertices = kVertices;
    iNumIndices = kIndices;
    iNumPolys = iNumIndices - 2;
    if (!pDevice)
        return;

    pDevice->CreateVertexBuffer(kVertices * sizeof(SphereVertex), 0, kFVF, D3DPOOL_DEFAULT,
                                &pVertexBuffer);
    pDevice->CreateIndexBuffer(kIndices * sizeof(WORD), 0, D3DFMT_INDEX16, D3DPOOL_MANAGED,
                               &pIndexBuffer);
    BYTE* pVertexBytes = nullptr;
    BYTE* pIndexBytes = nullptr;
    if (pVertexBuffer)
        pVertexBuffer->Lock(0, 0, &pVertexBytes, 0);
    if (pIndexBuffer)
        pIndexBuffer->Lock(0, kIndices * sizeof(WORD), &pIndexBytes, 0);
    if (pVertexBytes && pIndexBytes)
        FillMesh(reinterpret_cast<SphereVertex*>(pVertexBytes),
                 reinterpret_cast<WORD*>(pIndexBytes));
    if (pIndexBuffer)
        pIndexBuffer->Unlock();
    if (pVertexBuffer)
        pVertexBuffer->Unlock();
    // A mesh that could not be filled is not drawn from at all.
    if (!pVertexBytes || !pIndexBytes)
        Release();
}

void CXSphere::SetPosition(float x, float y, float z)
{
    vPos = Vec3(x, y, z);
}

void CXSphere::SetScale(float s)
{
    vScale = Vec3(s, s, s);
}

void CXSphere::Render()
{
    if (!pDevice || !pVertexBuffer || !pIndexBuffer)
        return;
    pDevice->SetRenderState(D3DRS_LIGHTING, FALSE);
    // The vertex colour alone, whatever texture an earlier object left bound.
    pDevice->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    pDevice->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_DIFFUSE);
    pDevice->SetRenderState(D3DRS_ZENABLE, TRUE);
    pDevice->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);

    Matrix4 matPos, matScale, matWorld;
    D3DXMatrixTranslation(&matPos, vPos.x, vPos.y, vPos.z);
    D3DXMatrixScaling(&matScale, vScale.x, vScale.y, vScale.z);
    // Scale first: about the centre, so the radius scales and not the offset.
    D3DXMatrixMultiply(&matWorld, &matScale, &matPos);
    pDevice->SetTransform(D3DTS_WORLD, &matWorld);

    pDevice->SetStreamSource(0, pVertexBuffer, sizeof(SphereVertex));
    pDevice->SetVertexShader(kFVF);
    pDevice->SetIndices(pIndexBuffer, 0);
    pDevice->DrawIndexedPrimitive(D3DPT_TRIANGLESTRIP, 0, static_cast<UINT>(iNumVertices), 0,
                                  static_cast<UINT>(iNumPolys));
}

void CXSphere::Release()
{
    // Cleared as they go, so a second Release finds nothing to release twice.
    if (pIndexBuffer)
    {
        pIndexBuffer->Release();
        pIndexBuffer = nullptr;
    }
    if (pVertexBuffer)
    {
        pVertexBuffer->Release();
        pVertexBuffer = nullptr;
    }
}
