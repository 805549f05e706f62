#include <cstdio>
#include <cstring>

#include "app/Setup.h"
#include "app/Shell.h"
#include "scene/Scene.h"

HWND g_hWindow = nullptr;

LRESULT WndProc(HWND hWindow, UINT uMessage, WPARAM wParam, LPARAM lParam)
{
    if (uMessage == WM_DESTROY)
    {
        PostQuitMessage(0);
        return 0;
    }
    // Closing the window goes through the default handling, which destroys
    // the window and so comes back here as WM_DESTROY.
    return DefWindowProcA(hWindow, uMessage, wParam, lParam);
}

// Runs the scene's release steps, then the device's, then the class's: the
// device outlives every scene object, which holds it without a reference.
static void ShutDown(const char* szName, const WNDCLASSEXA& wc)
{
    SceneRelease();
    ReleaseD3D();
    UnregisterClassA(szName, wc.hInstance);
}

int WinMain(HINSTANCE, HINSTANCE, LPSTR, int)
{
    char szName[] = "Skerry";

    const WNDCLASSEXA wc = ProgramWindowClass(szName, WndProc);
    RegisterClassExA(&wc);
    g_hWindow = CreateProgramWindow(wc);

    InitD3D(g_hWindow);
    // The scene uses the device without testing it, so without one (no
    // display, no OpenGL 3.3) the program stops here. The platform has said
    // why on stderr; ending with 0 would report the failure as success.
    if (g_pDevice == nullptr)
    {
        std::fprintf(stderr, "%s: no graphics device could be created; the program cannot run.\n",
                     szName);
        ReleaseD3D();
        UnregisterClassA(szName, wc.hInstance);
        return 1;
    }

    try
    {
        if (!SceneCreate())
            PostQuitMessage(0);
    }
    catch (const char* szError)
    {
        // The water's texture error leaves the scene half-built: show it,
        // release what exists in the usual order, and end with a failure.
        MessageBoxA(nullptr, szError, szName, MB_OK);
        ShutDown(szName, wc);
        return 1;
    }

    ShowWindow(g_hWindow, SW_SHOWDEFAULT);
    UpdateWindow(g_hWindow);

    MSG msg;
    std::memset(&msg, 0, sizeof msg);
    // Each pass handles one waiting message or renders one frame; never blocks.
    while (msg.message != WM_QUIT)
    {
        if (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE))
        {
            TranslateMessage(&msg);
            DispatchMessageA(&msg);
        }
        else
        {
            RenderFrame();
        }
    }

    ShutDown(szName, wc);
    // The quit's code: 0 for the window closed or Escape, 1 for a run that
    // had to end on a message nobody could answer.
    return static_cast<int>(msg.wParam);
}
