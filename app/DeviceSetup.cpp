#include <cstdio>
#include <cstring>

#include "app/Shell.h"
#include "scene/Scene.h"

static IDirect3D8* g_pDirect3D = nullptr;

bool InitD3D(HWND hWindow)
{
    g_pDirect3D = Direct3DCreate8(D3D_SDK_VERSION);
    if (g_pDirect3D == nullptr)
        return true;

    D3DDISPLAYMODE d3ddm;
    g_pDirect3D->GetAdapterDisplayMode(D3DADAPTER_DEFAULT, &d3ddm);

    D3DPRESENT_PARAMETERS d3dpp;
    std::memset(&d3dpp, 0, sizeof d3dpp);
    d3dpp.BackBufferWidth = 0; // both from the window's client area
    d3dpp.BackBufferHeight = 0;
    d3dpp.BackBufferFormat = d3ddm.Format;
    d3dpp.BackBufferCount = 0;
    d3dpp.MultiSampleType = D3DMULTISAMPLE_NONE;
    d3dpp.SwapEffect = D3DSWAPEFFECT_DISCARD;
    d3dpp.hDeviceWindow = hWindow;
    d3dpp.Windowed = TRUE;
    d3dpp.EnableAutoDepthStencil = TRUE;
    d3dpp.AutoDepthStencilFormat = D3DFMT_D16;
    d3dpp.Flags = 0;
    d3dpp.FullScreen_RefreshRateInHz = 0;
    d3dpp.FullScreen_PresentationInterval = 0;

    g_pDirect3D->CreateDevice(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, nullptr,
                              D3DCREATE_SOFTWARE_VERTEXPROCESSING, &d3dpp, &g_pDevice);
    if (g_pDevice == nullptr)
        return true;

    // No triangle is ever culled by its winding, for the whole run.
    g_pDevice->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    return true;
}

void RenderFrame()
{
    if (g_pDevice == nullptr)
        return;

    // Updated before the first clear: the first image already shows the scene
    // after one step, and the view and projection are set outside the scene.
    SceneUpdate();

    g_pDevice->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF00F014, 1.0f, 0);
    g_pDevice->BeginScene();
    SceneRender();
    DrawFrameRate();
    g_pDevice->EndScene();
    g_pDevice->Present(nullptr, nullptr, nullptr, nullptr);

    // After presenting: while the key stays down the quit message is posted on
    // every further frame until the loop ends.
    if (GetKeyState(VK_ESCAPE) & 0x80)
        PostQuitMessage(0);
}

void ReleaseD3D()
{
    if (g_pDevice != nullptr)
        g_pDevice->Release();
    g_pDevice = nullptr;
    if (g_pDirect3D != nullptr)
        g_pDirect3D->Release();
    g_pDirect3D = nullptr;
}
