#pragma once
// The render and texture-stage states a draw depends on, as one value: the
// device holds the current one, every draw copies it whole into its command,
// and the trace shows it. A new state is one field here and one apply line on
// the GL side.

#include "platform/api/D3D8.h"

namespace platform::gl
{

struct RenderStates
{
    DWORD dwZEnable = D3DZB_TRUE;       // D3DRS_ZENABLE
    DWORD dwFillMode = D3DFILL_SOLID;   // D3DRS_FILLMODE
    DWORD dwCullMode = D3DCULL_CCW;     // D3DRS_CULLMODE
    DWORD dwLighting = TRUE;            // D3DRS_LIGHTING
    DWORD dwColourOp = D3DTOP_MODULATE; // stage 0 D3DTSS_COLOROP
    DWORD dwColourArg1 = D3DTA_TEXTURE; // stage 0 D3DTSS_COLORARG1
    DWORD dwColourArg2 = D3DTA_CURRENT; // stage 0 D3DTSS_COLORARG2

    bool operator==(const RenderStates&) const = default;
};

} // namespace platform::gl
