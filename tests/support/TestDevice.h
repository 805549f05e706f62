#pragma once
// A device made the way the program makes one, on the backend a test asks for.

#include "platform/api/D3DX8.h"
#include "platform/seams/TestSeams.h"
#include "text/CXText.h"

namespace testdevice
{

// S_OK with both objects, or a failure with whatever could be made.
inline HRESULT Make(platform::Backend eBackend, UINT iWidth, UINT iHeight, IDirect3D8** ppDirect3D,
                    IDirect3DDevice8** ppDevice)
{
    platform::UseBackend(eBackend);
    *ppDevice = nullptr;
    *ppDirect3D = Direct3DCreate8(D3D_SDK_VERSION);
    if (*ppDirect3D == nullptr)
        return E_FAIL;
    D3DPRESENT_PARAMETERS d3dpp{};
    d3dpp.BackBufferWidth = iWidth;
    d3dpp.BackBufferHeight = iHeight;
    d3dpp.Windowed = TRUE;
    d3dpp.SwapEffect = D3DSWAPEFFECT_DISCARD;
    d3dpp.EnableAutoDepthStencil = TRUE;
    d3dpp.AutoDepthStencilFormat = D3DFMT_D16;
    return (*ppDirect3D)
        ->CreateDevice(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, nullptr,
                       D3DCREATE_SOFTWARE_VERTEXPROCESSING, &d3dpp, ppDevice);
}

// The program's font (16 pixels, bold "Arial", antialiased), as the
// frame-rate text describes it.
inline LOGFONTA FrameRateFont()
{
    LOGFONTA font;
    FillTextFont(&font);
    return font;
}

} // namespace testdevice
