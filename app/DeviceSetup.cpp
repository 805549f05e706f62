#include <cstdio>

#include "app/Setup.h"
#include "app/Shell.h"
#include "scene/Scene.h"

static IDirect3D8* g_pDirect3D = nullptr;

bool InitD3D(HWND hWindow)
{
    g_pDirect3D = Direct3DCreate8(D3D_SDK_VERSION);
    if (g_pDirect3D == nullptr)
        return true;

    D3DPRESENT_PARAMETERS d3dpp = ProgramPresentParameters(g_pDirect3D, hWindow);
    CreateProgramDevice(g_pDirect3D, &d3dpp, &g_pDevice);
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

    g_pDevice->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, kFrameClearColour, 1.0f, 0);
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
