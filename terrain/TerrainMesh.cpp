/*
 * Turns an 8-bit height map in memory into the vertices and indices of a grid mesh.
 * TerrainMapFault is the gate: the size functions narrow 64-bit values to int and the two writers
 * check nothing, so a map has to pass it first. After that the writers may run in either order,
 * since they share only the numbering r * width + c. The caller provides both arrays: width *
 * height vertices and 6 * (width - 1) * (height - 1) indices.
 */
#include "terrain/TerrainMesh.h"

#include <cstdint>

namespace
{

std::int64_t AbsoluteHeight(const BitmapFile& map)
{
    // biHeight is negative for a top-down file; widen first so that the
    // most negative value has an absolute value too.
    const std::int64_t iHeight = map.infoHeader.biHeight;
    return iHeight < 0 ? -iHeight : iHeight;
}

} // namespace

int TerrainRowStride(int iMapWidth)
{
    // Adding 3 and clearing the two low bits rounds up: 5 becomes 8, and 8 stays 8.
    return (iMapWidth + 3) & ~3;
}

const char* TerrainMapFault(const BitmapFile& map)
{
    const BITMAPINFOHEADER& info = map.infoHeader;
    if (map.fileHeader.bfType != BMP_SIGNATURE)
        return "not a BMP file";
    if (info.biBitCount != 8 || info.biCompression != BI_RGB)
        return "not an uncompressed 8-bit map";
    const std::int64_t iWidth = info.biWidth;
    const std::int64_t iHeight = AbsoluteHeight(map);
    if (iWidth < 2 || iHeight < 2)
        return "smaller than 2 x 2";
    // With both sides at least 2, this also holds each to 32768, so the later casts to int lose
    // nothing.
    if (iWidth * iHeight > kMaxTerrainSamples)
        return "more than 65536 samples";
    // The last row is read without its padding.
    const std::int64_t iNeeded =
        (iHeight - 1) * TerrainRowStride(static_cast<int>(iWidth)) + iWidth;
    // A map 5 wide and 3 high needs 2 * 8 + 5 = 21 bytes.
    if (!map.pPixels || info.biSizeImage < iNeeded)
        return "pixel data shorter than the map";
    return nullptr;
}

int TerrainMapWidth(const BitmapFile& map)
{
    return static_cast<int>(map.infoHeader.biWidth);
}

int TerrainMapHeight(const BitmapFile& map)
{
    return static_cast<int>(AbsoluteHeight(map));
}

void WriteTerrainVertices(TerrainVertex* pVertexList, const BitmapFile& map,
                          const TerrainScale& scale)
{
    const int iMapWidth = TerrainMapWidth(map);
    const int iMapHeight = TerrainMapHeight(map);
    const int iStride = TerrainRowStride(iMapWidth);
    for (int r = 0; r < iMapHeight; ++r)
    {
        const BYTE* pRow = map.pPixels + static_cast<std::size_t>(r) * iStride;
        for (int c = 0; c < iMapWidth; ++c)
        {
            const BYTE s = pRow[c];
            const PALETTEENTRY& entry = map.palette[s];
            TerrainVertex& vertex = pVertexList[r * iMapWidth + c];
            vertex.x = static_cast<float>(c) * scale.fScaleX;
            vertex.z = static_cast<float>(r) * scale.fScaleZ;
            vertex.y = (static_cast<float>(s) / 255.0f) * scale.fScaleHeight;
            vertex.diffuse = 0xFF000000u | (static_cast<DWORD>(entry.peRed) << 16) |
                             (static_cast<DWORD>(entry.peGreen) << 8) | entry.peBlue;
            // Dividing by the full width stops u short of 1: with 4 columns the last one gets
            // 0.75. In the same way v falls from 1 to 1 / height.
            vertex.u = static_cast<float>(c) / static_cast<float>(iMapWidth);
            vertex.v = 1.0f - static_cast<float>(r) / static_cast<float>(iMapHeight);
        }
    }
}

void WriteTerrainIndices(WORD* pPolyList, int iMapWidth, int iMapHeight)
{
    for (int k = 0; k < iMapHeight - 1; ++k)
    {
        for (int l = 0; l < iMapWidth - 1; ++l)
        {
            // For width 3, k = 1 and l = 0, b is 3 and the quad is 3, 6, 7, 3, 7, 4. The largest
            // index is width * height - 1, at most 65535, so the casts to WORD keep it whole.
            const int b = k * iMapWidth + l;
            const WORD quad[6] = {
                static_cast<WORD>(b),
                static_cast<WORD>(b + iMapWidth),
                static_cast<WORD>(b + iMapWidth + 1),
                static_cast<WORD>(b),
                static_cast<WORD>(b + iMapWidth + 1),
                static_cast<WORD>(b + 1),
            };
            for (WORD i : quad)
                *pPolyList++ = i;
        }
    }
}
