#pragma once
// Where a vertex format code puts each attribute in a vertex.

#include "platform/api/D3D8.h"

namespace platform::gl
{

struct FvfLayout
{
    UINT iSize;
    int iNormal; // byte offsets, -1 when absent
    int iDiffuse;
    int iTexCoord;
};
// False for a code without a position or with flags the device does not know.
bool DecodeFvf(DWORD dwFVF, FvfLayout* pLayout);

} // namespace platform::gl
