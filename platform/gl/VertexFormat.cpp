/*
 * Turns a vertex format code into byte offsets by walking the attributes in their fixed order and
 * adding up their sizes.
 */
#include "platform/gl/VertexFormat.h"

namespace platform::gl
{

bool DecodeFvf(DWORD dwFVF, FvfLayout* pLayout)
{
    constexpr DWORD dwKnown = D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_DIFFUSE | D3DFVF_TEX1;
    // Refused before anything is written, so on false *pLayout keeps its old contents.
    if ((dwFVF & D3DFVF_XYZ) == 0 || (dwFVF & ~dwKnown) != 0)
        return false;
    // The attributes follow the position in this order, each only when present.
    UINT iOffset = 12;
    pLayout->iNormal = -1;
    pLayout->iDiffuse = -1;
    pLayout->iTexCoord = -1;
    if (dwFVF & D3DFVF_NORMAL)
    {
        pLayout->iNormal = static_cast<int>(iOffset);
        iOffset += 12;
    }
    if (dwFVF & D3DFVF_DIFFUSE)
    {
        pLayout->iDiffuse = static_cast<int>(iOffset);
        iOffset += 4;
    }
    if (dwFVF & D3DFVF_TEX1)
    {
        pLayout->iTexCoord = static_cast<int>(iOffset);
        iOffset += 8;
    }
    // With normal, diffuse and texture all present, the offsets are 12, 24 and 28, the size 36.
    pLayout->iSize = iOffset;
    return true;
}

} // namespace platform::gl
