// A minimal program over the window backend, for the end-to-end tests: it
// opens the window and the device the way the program does, draws the clear
// colour and one line of text each frame, and ends on Escape or when the
// window is closed. It prints what the tests check.
//
// In the environment, PROBE_OFFSCREEN=1 runs it on the offscreen backend,
// which shows nothing, and PROBE_DEPTH_PLANES=1 draws two planes a fraction
// of a 16-bit depth step apart instead of the text, says which colour won
// where, and ends after a few frames: the picture depends on the depth
// buffer's precision.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/api/D3DX8.h"
#include "platform/seams/TestSeams.h"
#include "tools/WindowHarness.h"

namespace
{

bool g_bDestroyed = false;

LRESULT ProbeWndProc(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam)
{
    if (uMsg == WM_DESTROY)
    {
        g_bDestroyed = true;
        PostQuitMessage(0);
        return 0;
    }
    return DefWindowProcA(hWnd, uMsg, wParam, lParam);
}

struct PlaneVertex // 0x142
{
    float x, y, z;
    DWORD dwColour;
    float u, v;
};

// Red, then green just behind it: depth runs from 0.25 at the left to 0.75
// at the right, and green is 2e-6 further, an eighth of a 16-bit step. With
// 16 bits both round to the same step nearly everywhere and green passes the
// less-or-equal test; with 24 bits or more it is behind and red stays.
IDirect3DVertexBuffer8* MakePlanes(IDirect3DDevice8* pDevice)
{
    auto Quad = [](PlaneVertex* p, DWORD dwColour, float fBehind) {
        const float afX[6] = {-1, 1, -1, -1, 1, 1}, afY[6] = {1, 1, -1, -1, 1, -1};
        for (int i = 0; i < 6; ++i)
            p[i] = {afX[i], afY[i], 0.5f + 0.25f * afX[i] + fBehind, dwColour, 0, 0};
    };
    IDirect3DVertexBuffer8* pBuffer = nullptr;
    pDevice->CreateVertexBuffer(12 * sizeof(PlaneVertex), 0, 0x142, D3DPOOL_MANAGED, &pBuffer);
    BYTE* pBytes = nullptr;
    if (pBuffer == nullptr || pBuffer->Lock(0, 0, &pBytes, 0) != S_OK)
        return pBuffer;
    auto* pVertices = reinterpret_cast<PlaneVertex*>(pBytes);
    Quad(pVertices, 0xFFFF0000, 0.0f);
    Quad(pVertices + 6, 0xFF00FF00, 2e-6f);
    pBuffer->Unlock();
    return pBuffer;
}

void DrawPlanes(IDirect3DDevice8* pDevice, IDirect3DVertexBuffer8* pPlanes)
{
    pDevice->SetRenderState(D3DRS_LIGHTING, FALSE);
    pDevice->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    pDevice->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    pDevice->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_DIFFUSE);
    pDevice->SetVertexShader(0x142);
    pDevice->SetStreamSource(0, pPlanes, sizeof(PlaneVertex));
    pDevice->DrawPrimitive(D3DPT_TRIANGLELIST, 0, 4);
}

// What the planes' frame shows: green's share and a fingerprint of every
// pixel, read from the window as the X server has it, or from the back
// buffer where nothing is shown.
void ReportPlanes(HWND hWnd, bool bOffscreen)
{
    RECT rect{};
    GetClientRect(hWnd, &rect);
    std::vector<DWORD> pixels(static_cast<std::size_t>(rect.right * rect.bottom));
    const bool bRead = bOffscreen ? seams::ReadBackBuffer(pixels.data(), rect.right, rect.bottom)
                                  : seams::ReadWindow(pixels.data(), rect.right, rect.bottom);
    if (!bRead)
    {
        std::printf("depth planes: no pixels\n");
        return;
    }
    unsigned iGreen = 0;
    std::uint32_t uFingerprint = 2166136261u; // FNV-1a over the pixels' bytes
    for (DWORD dw : pixels)
    {
        iGreen += dw == 0xFF00FF00u;
        for (int i = 0; i < 4; ++i)
            uFingerprint = (uFingerprint ^ ((dw >> (8 * i)) & 0xFF)) * 16777619u;
    }
    std::printf("depth planes: %u green of %zu, fingerprint %08x\n", iGreen, pixels.size(),
                uFingerprint);
}

} // namespace

int WinMain(HINSTANCE, HINSTANCE, LPSTR, int)
{
    auto IsSet = [](const char* szName) {
        const char* szValue = std::getenv(szName);
        return szValue != nullptr && std::strcmp(szValue, "1") == 0;
    };
    const bool bOffscreen = IsSet("PROBE_OFFSCREEN");
    const bool bPlanes = IsSet("PROBE_DEPTH_PLANES");
    if (bOffscreen)
        seams::UseBackend(platform::Backend::Offscreen);

    harness::Window window;
    if (!harness::Open("Skerry Probe", ProbeWndProc, &window))
        return 1;
    HWND hWnd = window.hWnd;
    IDirect3DDevice8* pDevice = window.pDevice;
    const D3DPRESENT_PARAMETERS& d3dpp = window.params;
    std::printf("back buffer %ux%u\n", d3dpp.BackBufferWidth, d3dpp.BackBufferHeight);
    std::fflush(stdout);
    LOGFONTA font{};
    font.lfHeight = 16;
    font.lfWeight = FW_BOLD;
    std::snprintf(font.lfFaceName, sizeof font.lfFaceName, "Arial");
    IDirect3DVertexBuffer8* pPlanes = bPlanes ? MakePlanes(pDevice) : nullptr;
    ShowWindow(hWnd, SW_SHOWDEFAULT);
    UpdateWindow(hWnd);

    unsigned iFrames = 0;
    harness::Loop(window, [&](IDirect3DDevice8* /*pDevice*/) {
        pDevice->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, kFrameClearColour, 1.0f, 0);
        pDevice->BeginScene();
        if (pPlanes != nullptr)
            DrawPlanes(pDevice, pPlanes);
        else
        {
            ID3DXFont* pFont = nullptr;
            D3DXCreateFontIndirect(pDevice, &font, &pFont);
            RECT rect{0, 0, 200, 200};
            if (pFont != nullptr)
            {
                pFont->DrawTextA(" Press Escape to Exit", -1, &rect, 0, 0xFFBBBBFF);
                pFont->Release();
            }
        }
        pDevice->EndScene();
        pDevice->Present(nullptr, nullptr, nullptr, nullptr);
        if (++iFrames == 1)
        {
            int iWidth = 0, iHeight = 0;
            seams::BackBufferSize(&iWidth, &iHeight);
            RECT client{};
            GetClientRect(hWnd, &client);
            std::printf("first frame: back buffer %dx%d, client %dx%d, window depth bits %d\n",
                        iWidth, iHeight, static_cast<int>(client.right),
                        static_cast<int>(client.bottom), seams::WindowDepthBits());
            std::fflush(stdout);
        }
        // The planes' frame is the same every time: a few frames in, the
        // window has settled.
        if (pPlanes != nullptr && iFrames == 3)
        {
            ReportPlanes(hWnd, bOffscreen);
            PostQuitMessage(0);
        }
        if (GetKeyState(VK_ESCAPE) & 0x80)
            PostQuitMessage(0);
        return true;
    });
    if (pPlanes != nullptr)
        pPlanes->Release();
    harness::Close(window);
    std::printf("%s after %u frames\n", g_bDestroyed ? "destroyed" : "escaped", iFrames);
    return 0;
}
