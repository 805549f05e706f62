#pragma once
// How the program sets up its window and device, and the colours its frame
// is known by: written once, so the tests' devices, the tools' windows and the
// end-to-end tests' idea of a frame change with the program's.

#include <cstdint>

#include "platform/api/D3D8.h"
#include "platform/api/Win32.h"

// Every frame starts from this clear; the sky box hides it once the scene is
// drawn. The frame-rate text at the top left is drawn in the other.
inline constexpr std::uint32_t kFrameClearColour = 0xFF00F014;
inline constexpr std::uint32_t kFrameRateTextColour = 0xFFBBBBFF;

// The program's window class, szName its name, pfnWndProc its messages'.
inline WNDCLASSEXA ProgramWindowClass(const char* szName, WNDPROC pfnWndProc)
{
    WNDCLASSEXA wc{};
    wc.cbSize = sizeof(WNDCLASSEXA); // the record's own size
    wc.style = CS_CLASSDC;
    wc.lpfnWndProc = pfnWndProc;
    wc.hInstance = GetModuleHandleA(nullptr);
    wc.lpszClassName = szName;
    return wc;
}

// The program's 600 × 600 window of that class, titled with its name, at
// 100, 100; null when it cannot be made.
inline HWND CreateProgramWindow(const WNDCLASSEXA& wc)
{
    return CreateWindowExA(WS_EX_LEFT, wc.lpszClassName, wc.lpszClassName, WS_OVERLAPPEDWINDOW, 100,
                           100, 600, 600, GetDesktopWindow(), nullptr, wc.hInstance, nullptr);
}

// The device's presentation on hWindow: windowed, a 16-bit depth buffer, and
// the back buffer the client area's size (0 × 0, which the device then
// follows until the first frame) in the display's format. A caller that wants
// a fixed size sets BackBufferWidth and BackBufferHeight after.
inline D3DPRESENT_PARAMETERS ProgramPresentParameters(IDirect3D8* pDirect3D, HWND hWindow)
{
    D3DDISPLAYMODE d3ddm{};
    pDirect3D->GetAdapterDisplayMode(D3DADAPTER_DEFAULT, &d3ddm);
    D3DPRESENT_PARAMETERS d3dpp{};
    d3dpp.BackBufferWidth = 0;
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
    return d3dpp;
}

// The device made as the program makes it; CreateDevice settles *pParameters
// (the back buffer's size) as it makes it.
inline HRESULT CreateProgramDevice(IDirect3D8* pDirect3D, D3DPRESENT_PARAMETERS* pParameters,
                                   IDirect3DDevice8** ppDevice)
{
    return pDirect3D->CreateDevice(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, nullptr,
                                   D3DCREATE_SOFTWARE_VERTEXPROCESSING, pParameters, ppDevice);
}
