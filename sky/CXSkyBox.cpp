/*
 * Draws a textured box around a given centre, unlit and without an offset of its own. Create
 * borrows the device and prepares one texture and one vertex buffer per face, using BuildFace to
 * turn the corner table into vertices. Render then only binds and draws what Create left, and
 * Release gives it back. Both arrays and the corner table share the SkyFace index, so entry i must
 * mean the same face in all three.
 */
#include "sky/CXSkyBox.h"

#include <cstring>

#include "math/Matrix4.h"
#include "platform/api/D3DX8.h"

void CXSkyBox::BuildFace(int iFace, const float (&fLow)[3], const float (&fHigh)[3],
                         SkyVertex (&vv)[kSkyFaceVertices])
{
    for (int k = 0; k < kSkyFaceVertices; ++k)
    {
        const SkyCorner& c = kSkyCorners[iFace][k];
        // Each flag picks a bound: the front face's second corner {1, 1, 1, 1, 0} becomes (X1, Y1,
        // Z1) with u = 1, v = 0.
        vv[k] = SkyVertex{c.x ? fHigh[0] : fLow[0], c.y ? fHigh[1] : fLow[1],
                          c.z ? fHigh[2] : fLow[2], c.u, c.v};
    }
}

bool CXSkyBox::Create(IDirect3DDevice8** ppDevice, const char* szFront, const char* szBack,
                      const char* szLeft, const char* szRight, const char* szTop,
                      const char* szBottom, float x, float y, float z, float fWidth, float fHeight,
                      float fDepth)
{
    if (!ppDevice)
        return false;
    dwFVF = D3DFVF_XYZ | D3DFVF_TEX1;
    pDevice = *ppDevice;
    // A valid address holding a null device counts as success; Render then returns at once on the
    // same null.
    if (!pDevice)
        return true;

    // The high bounds are the low ones plus the extent, not the centre plus
    // half of it: that is how the box's corners round.
    const float fLow[3] = {x - fWidth / 2, y - fHeight / 2, z - fDepth / 2};
    const float fHigh[3] = {fLow[0] + fWidth, fLow[1] + fHeight, fLow[2] + fDepth};
    // Reordered from the parameters: right goes before left and bottom before top, because i also
    // picks the corner row.
    const char* szImages[SKY_FACES] = {szFront, szBack, szRight, szLeft, szBottom, szTop};

    for (int i = 0; i < SKY_FACES; ++i)
    {
        // A missing image leaves the face untextured, never a failure.
        if (FAILED(D3DXCreateTextureFromFileA(pDevice, szImages[i], &pTextures[i])))
            pTextures[i] = nullptr;
        pDevice->CreateVertexBuffer(sizeof(SkyVertex) * kSkyFaceVertices, D3DUSAGE_WRITEONLY, dwFVF,
                                    D3DPOOL_DEFAULT, &pVertexBuffers[i]);
        BYTE* pVertices = nullptr;
        // A face without a usable buffer is skipped, and the remaining faces are still built.
        if (!pVertexBuffers[i] ||
            FAILED(
                pVertexBuffers[i]->Lock(0, sizeof(SkyVertex) * kSkyFaceVertices, &pVertices, 0)) ||
            !pVertices)
            continue;
        SkyVertex vv[kSkyFaceVertices];
        BuildFace(i, fLow, fHigh, vv);
        std::memcpy(pVertices, vv, sizeof(vv));
        pVertexBuffers[i]->Unlock();
    }
    return true;
}

void CXSkyBox::Render()
{
    if (!pDevice)
        return;
    Matrix4 mx;
    // The vertices already hold world positions, so an identity matrix must replace whatever world
    // transform was set before.
    D3DXMatrixTranslation(&mx, 0.0f, 0.0f, 0.0f);
    pDevice->SetTransform(D3DTS_WORLD, &mx);
    pDevice->SetRenderState(D3DRS_LIGHTING, FALSE);
    // Takes the texel's colour alone; SkyVertex carries no diffuse colour to blend with.
    pDevice->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    pDevice->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    pDevice->SetVertexShader(dwFVF);
    for (int i = 0; i < SKY_FACES; ++i)
    {
        if (!pVertexBuffers[i])
            continue;
        pDevice->SetStreamSource(0, pVertexBuffers[i], sizeof(SkyVertex));
        // Null for a face whose image failed: stage 0 then samples plain grey.
        pDevice->SetTexture(0, pTextures[i]);
        pDevice->DrawPrimitive(D3DPT_TRIANGLELIST, 0, 2);
    }
}

void CXSkyBox::Release()
{
    // Cleared as they go, so a second Release finds nothing to release twice.
    for (int i = 0; i < SKY_FACES; ++i)
    {
        if (pVertexBuffers[i])
        {
            pVertexBuffers[i]->Release();
            pVertexBuffers[i] = nullptr;
        }
        if (pTextures[i])
        {
            pTextures[i]->Release();
            pTextures[i] = nullptr;
        }
    }
}
