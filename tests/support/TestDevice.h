#pragma once
// A device made the way the program makes one, on the backend a test asks for.

#include "app/Setup.h"
#include "platform/api/D3DX8.h"
#include "platform/seams/TestSeams.h"
#include "text/CXText.h"

namespace testdevice
{

// S_OK with both objects, or a failure with whatever could be made. With no
// window, a back buffer of iWidth × iHeight (0 leaves it to the device).
inline HRESULT Make(platform::Backend eBackend, UINT iWidth, UINT iHeight, IDirect3D8** ppDirect3D,
                    IDirect3DDevice8** ppDevice)
{
    seams::UseBackend(eBackend);
    *ppDevice = nullptr;
    *ppDirect3D = Direct3DCreate8(D3D_SDK_VERSION);
    if (*ppDirect3D == nullptr)
        return E_FAIL;
    D3DPRESENT_PARAMETERS d3dpp = ProgramPresentParameters(*ppDirect3D, nullptr);
    d3dpp.BackBufferWidth = iWidth;
    d3dpp.BackBufferHeight = iHeight;
    return CreateProgramDevice(*ppDirect3D, &d3dpp, ppDevice);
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
