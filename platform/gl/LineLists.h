#pragma once
// A wireframe for GL dialects without polygon modes (WebGL2): every
// triangle's three edges as a line list, drawn with the draw's own states.

#include "platform/api/D3D8.h"

namespace platform::gl
{

// Indices a line list of iCount vertices' triangles takes: six a triangle.
UINT LineIndexCount(D3DPRIMITIVETYPE eType, UINT iCount);

// Writes the edges of the triangles that iCount vertices make as eType, as
// pairs of vertex numbers: from pIndices when the draw is indexed, else the
// vertices from iFirst on. pOut holds LineIndexCount(eType, iCount).
void WriteTriangleEdges(D3DPRIMITIVETYPE eType, const WORD* pIndices, UINT iFirst, UINT iCount,
                        WORD* pOut);

} // namespace platform::gl
