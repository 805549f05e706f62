// Triangles as their edges. A strip's triangle t is vertices t, t + 1 and
// t + 2 whatever its winding, which a line does not show.

#include "platform/gl/LineLists.h"

namespace platform::gl
{

UINT LineIndexCount(D3DPRIMITIVETYPE eType, UINT iCount)
{
    if (eType == D3DPT_TRIANGLESTRIP)
        return iCount >= 3 ? 6 * (iCount - 2) : 0;
    return 6 * (iCount / 3);
}

void WriteTriangleEdges(D3DPRIMITIVETYPE eType, const WORD* pIndices, UINT iFirst, UINT iCount,
                        WORD* pOut)
{
    const UINT iTriangles = LineIndexCount(eType, iCount) / 6;
    const UINT iStep = eType == D3DPT_TRIANGLESTRIP ? 1 : 3;
    auto Vertex = [&](UINT i) {
        return pIndices != nullptr ? pIndices[i] : static_cast<WORD>(iFirst + i);
    };
    for (UINT t = 0; t < iTriangles; ++t)
    {
        const WORD a = Vertex(t * iStep), b = Vertex(t * iStep + 1), c = Vertex(t * iStep + 2);
        const WORD aEdges[6] = {a, b, b, c, c, a};
        for (WORD w : aEdges)
            *pOut++ = w;
    }
}

} // namespace platform::gl
