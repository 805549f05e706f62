#pragma once
// The terrain's mesh as plain data: one vertex per height-map sample on a
// regular grid, two triangles per grid cell.

#include "platform/api/D3D8.h"
#include "terrain/BitmapFile.h"

struct TerrainVertex
{
    float x, y, z;
    DWORD diffuse; // ARGB from the high byte down
    float u, v;
};

static_assert(sizeof(TerrainVertex) == 24, "the vertex stream's stride is 24 bytes");

inline constexpr DWORD TERRAIN_FVF = D3DFVF_XYZ | D3DFVF_DIFFUSE | D3DFVF_TEX1;
static_assert(TERRAIN_FVF == 322);

// Indices are 16 bits wide, so a map holds at most 256 × 256 samples.
inline constexpr long kMaxTerrainSamples = 65536;

struct TerrainScale
{
    float fScaleX;
    float fScaleZ;
    float fScaleHeight;
};

// The bytes from one row of samples to the next: BMP rows are padded to a
// multiple of 4.
int TerrainRowStride(int iMapWidth);

// Why a height map cannot become a mesh, or null when it can: only an
// uncompressed 8-bit map of 2 × 2 to 65,536 samples whose pixel bytes hold
// every row carries one height and one palette colour per sample.
const char* TerrainMapFault(const BitmapFile& map);

// Size of a map TerrainMapFault accepted; the height is the absolute biHeight.
int TerrainMapWidth(const BitmapFile& map);
int TerrainMapHeight(const BitmapFile& map);

// Vertex r × iMapWidth + c from the sample at row r, column c.
void WriteTerrainVertices(TerrainVertex* pVertexList, const BitmapFile& map,
                          const TerrainScale& scale);

// Six indices per cell, cells row by row: b, b + w, b + w + 1, then b, b + w + 1, b + 1.
void WriteTerrainIndices(WORD* pPolyList, int iMapWidth, int iMapHeight);
