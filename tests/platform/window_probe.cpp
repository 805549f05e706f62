// A minimal program over the window backend, for the end-to-end tests: it
// opens the window and the device the way the program does, draws the clear
// colour and one line of text each frame, and ends on Escape or when the
// window is closed. It prints what the tests check.

#include <cstdio>

#include "platform/D3DX8.h"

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

} // namespace

int WinMain(HINSTANCE, HINSTANCE, LPSTR, int)
{
    char szName[] = "Skerry Probe";
    WNDCLASSEXA wc{};
    wc.cbSize = sizeof wc;
    wc.style = CS_CLASSDC;
    wc.lpfnWndProc = ProbeWndProc;
    wc.hInstance = GetModuleHandleA(nullptr);
    wc.lpszClassName = szName;
    RegisterClassExA(&wc);
    HWND hWnd = CreateWindowExA(WS_EX_LEFT, szName, szName, WS_OVERLAPPEDWINDOW, 100, 100, 600, 600,
                                GetDesktopWindow(), nullptr, wc.hInstance, nullptr);
    IDirect3D8* pDirect3D = Direct3DCreate8(D3D_SDK_VERSION);
    IDirect3DDevice8* pDevice = nullptr;
    D3DPRESENT_PARAMETERS d3dpp{};
    d3dpp.Windowed = TRUE;
    d3dpp.SwapEffect = D3DSWAPEFFECT_DISCARD;
    d3dpp.hDeviceWindow = hWnd;
    d3dpp.EnableAutoDepthStencil = TRUE;
    d3dpp.AutoDepthStencilFormat = D3DFMT_D16;
    if (pDirect3D != nullptr)
        pDirect3D->CreateDevice(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, nullptr,
                                D3DCREATE_SOFTWARE_VERTEXPROCESSING, &d3dpp, &pDevice);
    if (pDevice == nullptr)
    {
        if (pDirect3D != nullptr)
            pDirect3D->Release();
        return 1;
    }
    std::printf("back buffer %ux%u\n", d3dpp.BackBufferWidth, d3dpp.BackBufferHeight);
    std::fflush(stdout);
    LOGFONTA font{};
    font.lfHeight = 16;
    font.lfWeight = FW_BOLD;
    std::snprintf(font.lfFaceName, sizeof font.lfFaceName, "Arial");
    ShowWindow(hWnd, SW_SHOWDEFAULT);
    UpdateWindow(hWnd);

    unsigned iFrames = 0;
    MSG msg{};
    while (msg.message != WM_QUIT)
    {
        if (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE))
        {
            TranslateMessage(&msg);
            DispatchMessageA(&msg);
            continue;
        }
        pDevice->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF00F014, 1.0f, 0);
        pDevice->BeginScene();
        ID3DXFont* pFont = nullptr;
        D3DXCreateFontIndirect(pDevice, &font, &pFont);
        RECT rect{0, 0, 200, 200};
        if (pFont != nullptr)
        {
            pFont->DrawTextA(" Press Escape to Exit", -1, &rect, 0, 0xFFBBBBFF);
            pFont->Release();
        }
        pDevice->EndScene();
        pDevice->Present(nullptr, nullptr, nullptr, nullptr);
        if (++iFrames == 1)
        {
            std::printf("first frame\n");
            std::fflush(stdout);
        }
        if (GetKeyState(VK_ESCAPE) & 0x80)
            PostQuitMessage(0);
    }
    pDevice->Release();
    pDirect3D->Release();
    UnregisterClassA(szName, wc.hInstance);
    std::printf("%s after %u frames\n", g_bDestroyed ? "destroyed" : "escaped", iFrames);
    return 0;
}
