// A program over the window backend whose every frame changes what the GL
// side holds, for the end-to-end test of frames in flight: a vertex buffer
// rewritten each frame, text that differs each frame, a texture made from a
// file mid-run and another in its place later, and a buffer released and
// made again. Every frame follows from its number alone, so two runs show
// the same frames whatever the clock or the driver's threads do.
//
// In the environment: PROBE_MEDIA, the media folder its textures come from;
// PROBE_FRAMES, the frames it runs before it ends; PROBE_BACK_BUFFER, where
// set, the side of a square back buffer instead of the client's size, so each
// frame is copied into the window rather than drawn into it.

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/api/D3DX8.h"
#include "tools/WindowHarness.h"

namespace
{

struct Vertex // 0x142
{
    float x, y, z;
    DWORD dwColour;
    float u, v;
};
constexpr DWORD kFvf = 0x142;
constexpr UINT kWaveTriangles = 96;

LRESULT ProbeWndProc(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam)
{
    if (uMsg == WM_DESTROY)
    {
        PostQuitMessage(0);
        return 0;
    }
    return DefWindowProcA(hWnd, uMsg, wParam, lParam);
}

IDirect3DVertexBuffer8* MakeBuffer(IDirect3DDevice8* pDevice, UINT nVertices)
{
    IDirect3DVertexBuffer8* pBuffer = nullptr;
    pDevice->CreateVertexBuffer(nVertices * sizeof(Vertex), 0, kFvf, D3DPOOL_MANAGED, &pBuffer);
    return pBuffer;
}

// A band of triangles across the window whose heights and colours move with
// the frame: every frame uploads all of it.
void WriteWave(IDirect3DVertexBuffer8* pBuffer, unsigned iFrame)
{
    BYTE* pBytes = nullptr;
    if (pBuffer == nullptr || pBuffer->Lock(0, 0, &pBytes, 0) != S_OK)
        return;
    auto* p = reinterpret_cast<Vertex*>(pBytes);
    const float fPhase = 0.05f * static_cast<float>(iFrame);
    for (UINT i = 0; i < kWaveTriangles; ++i)
    {
        const float x0 = -1.0f + 2.0f * static_cast<float>(i) / kWaveTriangles;
        const float x1 = -1.0f + 2.0f * static_cast<float>(i + 1) / kWaveTriangles;
        const float y = 0.5f * std::sin(fPhase + 0.2f * static_cast<float>(i));
        const DWORD dwColour = 0xFF000000u | ((iFrame * 7u + i * 13u) & 0xFFu) << 16 |
                               ((iFrame * 3u + i * 5u) & 0xFFu) << 8 | (i * 2u & 0xFFu);
        p[3 * i] = {x0, -0.9f, 0.5f, dwColour, 0, 0};
        p[3 * i + 1] = {x1, -0.9f, 0.5f, dwColour, 1, 0};
        p[3 * i + 2] = {0.5f * (x0 + x1), y, 0.5f, dwColour, 0.5f, 1};
    }
    pBuffer->Unlock();
}

void FillQuad(IDirect3DVertexBuffer8* pBuffer)
{
    BYTE* pBytes = nullptr;
    if (pBuffer == nullptr || pBuffer->Lock(0, 0, &pBytes, 0) != S_OK)
        return;
    auto* p = reinterpret_cast<Vertex*>(pBytes);
    const float afX[6] = {0.1f, 0.9f, 0.1f, 0.1f, 0.9f, 0.9f};
    const float afY[6] = {0.9f, 0.9f, 0.1f, 0.1f, 0.9f, 0.1f};
    for (int i = 0; i < 6; ++i)
        p[i] = {afX[i], afY[i], 0.25f, 0xFFFFFFFF, (afX[i] - 0.1f) / 0.8f, (0.9f - afY[i]) / 0.8f};
    pBuffer->Unlock();
}

void Draw(IDirect3DDevice8* pDevice, IDirect3DVertexBuffer8* pBuffer, IDirect3DTexture8* pTexture,
          UINT nTriangles)
{
    if (pBuffer == nullptr)
        return;
    pDevice->SetTexture(0, pTexture);
    pDevice->SetTextureStageState(0, D3DTSS_COLOROP,
                                  pTexture != nullptr ? D3DTOP_MODULATE : D3DTOP_SELECTARG1);
    pDevice->SetStreamSource(0, pBuffer, sizeof(Vertex));
    pDevice->DrawPrimitive(D3DPT_TRIANGLELIST, 0, nTriangles);
}

} // namespace

int WinMain(HINSTANCE, HINSTANCE, LPSTR, int)
{
    const char* szMedia = std::getenv("PROBE_MEDIA");
    const char* szFrames = std::getenv("PROBE_FRAMES");
    const char* szSide = std::getenv("PROBE_BACK_BUFFER");
    if (szMedia == nullptr || szFrames == nullptr)
    {
        std::fprintf(stderr, "frames_probe: PROBE_MEDIA and PROBE_FRAMES must be set\n");
        return 2;
    }
    const std::string sMedia = szMedia;
    const unsigned nFrames = static_cast<unsigned>(std::atoi(szFrames));
    const UINT iSide = szSide != nullptr ? static_cast<UINT>(std::atoi(szSide)) : 0;
    harness::Window window;
    if (!harness::Open("Skerry Frames Probe", ProbeWndProc, &window, iSide))
        return 1;
    IDirect3DDevice8* pDevice = window.pDevice;
    LOGFONTA font{};
    font.lfHeight = 16;
    font.lfWeight = FW_BOLD;
    std::snprintf(font.lfFaceName, sizeof font.lfFaceName, "Arial");
    ID3DXFont* pFont = nullptr;
    D3DXCreateFontIndirect(pDevice, &font, &pFont);
    IDirect3DVertexBuffer8* pWave = MakeBuffer(pDevice, 3 * kWaveTriangles);
    IDirect3DVertexBuffer8* pQuad = MakeBuffer(pDevice, 6);
    FillQuad(pQuad);
    IDirect3DTexture8* pTexture = nullptr;
    pDevice->SetRenderState(D3DRS_LIGHTING, FALSE);
    pDevice->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    pDevice->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_DIFFUSE);
    pDevice->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_TEXTURE);
    pDevice->SetVertexShader(kFvf);
    ShowWindow(window.hWnd, SW_SHOWDEFAULT);
    UpdateWindow(window.hWnd);

    unsigned iFrame = 0;
    harness::Loop(window, [&](IDirect3DDevice8*) {
        ++iFrame;
        // Mid-run: a texture made, later another in its place, and the
        // wave's buffer released and made again.
        if (iFrame == nFrames / 4)
            D3DXCreateTextureFromFileA(pDevice, (sMedia + "/ocean/ocean.jpg").c_str(), &pTexture);
        if (iFrame == nFrames / 2)
        {
            if (pTexture != nullptr)
                pTexture->Release();
            pTexture = nullptr;
            D3DXCreateTextureFromFileA(pDevice, (sMedia + "/skybox/top.jpg").c_str(), &pTexture);
            pWave->Release();
            pWave = MakeBuffer(pDevice, 3 * kWaveTriangles);
        }
        WriteWave(pWave, iFrame);
        pDevice->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF103050, 1.0f, 0);
        pDevice->BeginScene();
        Draw(pDevice, pQuad, pTexture, 2);
        Draw(pDevice, pWave, nullptr, kWaveTriangles);
        char szText[32];
        std::snprintf(szText, sizeof szText, "frame %u", iFrame);
        RECT rect{0, 0, 200, 40};
        if (pFont != nullptr)
            pFont->DrawTextA(szText, -1, &rect, 0, 0xFFFFFF00u | (iFrame & 0xFFu));
        pDevice->EndScene();
        pDevice->Present(nullptr, nullptr, nullptr, nullptr);
        if (iFrame == nFrames)
            PostQuitMessage(0);
        return true;
    });
    if (pTexture != nullptr)
        pTexture->Release();
    pWave->Release();
    pQuad->Release();
    if (pFont != nullptr)
        pFont->Release();
    harness::Close(window);
    std::printf("%u frames\n", iFrame);
    return 0;
}
