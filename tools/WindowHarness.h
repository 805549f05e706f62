#pragma once
// A program of the platform's own, short of the scene: a 600 × 600 window of
// a registered class and a device on it made as the program makes its own
// (windowed, a 16-bit depth buffer, the back buffer the client's size), and
// the program's loop shape, one message or one frame a pass. The frame-rate
// benchmark's empty loop and the window probe of the end-to-end tests run on it.

#include "app/Setup.h"
#include "platform/api/D3D8.h"
#include "platform/api/Win32.h"

namespace harness
{

struct Window
{
    const char* szClass = nullptr;
    HWND hWnd = nullptr;
    IDirect3D8* pDirect3D = nullptr;
    IDirect3DDevice8* pDevice = nullptr;
    D3DPRESENT_PARAMETERS params{}; // as CreateDevice settled them
};

// Registers szClass (its window's title too) with pfnWndProc, makes the
// window at 100, 100 and the device on it, with a back buffer of the client's
// size or of iBackBufferSide square. False when the device could not be made;
// nothing is left to release then.
inline bool Open(const char* szClass, WNDPROC pfnWndProc, Window* pWindow, UINT iBackBufferSide = 0)
{
    *pWindow = Window{};
    pWindow->szClass = szClass;
    const WNDCLASSEXA wc = ProgramWindowClass(szClass, pfnWndProc);
    RegisterClassExA(&wc);
    pWindow->hWnd = CreateProgramWindow(wc);
    pWindow->pDirect3D = Direct3DCreate8(D3D_SDK_VERSION);
    if (pWindow->pDirect3D != nullptr)
    {
        pWindow->params = ProgramPresentParameters(pWindow->pDirect3D, pWindow->hWnd);
        pWindow->params.BackBufferWidth = iBackBufferSide;
        pWindow->params.BackBufferHeight = iBackBufferSide;
        CreateProgramDevice(pWindow->pDirect3D, &pWindow->params, &pWindow->pDevice);
    }
    if (pWindow->pDevice != nullptr)
        return true;
    if (pWindow->pDirect3D != nullptr)
        pWindow->pDirect3D->Release();
    UnregisterClassA(szClass, wc.hInstance);
    *pWindow = Window{};
    return false;
}

inline void Close(Window& window)
{
    window.pDevice->Release();
    window.pDirect3D->Release();
    UnregisterClassA(window.szClass, GetModuleHandleA(nullptr));
    window = Window{};
}

// Until WM_QUIT, or until frame(pDevice) returns false: each pass dispatches
// one waiting message or, with none waiting, calls frame.
template <typename Frame> void Loop(Window& window, Frame frame)
{
    MSG msg{};
    while (msg.message != WM_QUIT)
    {
        if (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE))
        {
            TranslateMessage(&msg);
            DispatchMessageA(&msg);
            continue;
        }
        if (!frame(window.pDevice))
            return;
    }
}

} // namespace harness
