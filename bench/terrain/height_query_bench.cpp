// The ground-height query through the buckets against the linear scan it must
// agree with, on the largest map the indices allow and on the scene's own map.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/seams/TestSeams.h"
#include "terrain/HeightQuery.h"

namespace
{

// A map's size in vertices and the query built over it. A null pQuery means the map was refused;
// HeightQuery tests for that before it uses the size.
struct Mesh
{
    int iWidth = 0, iHeight = 0;
    std::unique_ptr<CXHeightQuery> pQuery;
};

// A 32-bit linear congruential step that wraps modulo 2^32. The low bits of such a generator
// repeat after short cycles, so only the upper 24 are returned: 0 to 16777215. The callers' fixed
// seeds give the same map and points on every run.
std::uint32_t Next(std::uint32_t& iState)
{
    iState = iState * 1664525u + 1013904223u;
    return iState >> 8;
}

Mesh Build(const BitmapFile& map)
{
    Mesh mesh;
    if (TerrainMapFault(map))
        return mesh;
    mesh.iWidth = TerrainMapWidth(map);
    mesh.iHeight = TerrainMapHeight(map);
    const int iVertices = mesh.iWidth * mesh.iHeight;
    // Two triangles per cell: 256 x 256 vertices make 255 x 255 cells, so 130050 triangles and
    // 390150 indices.
    const int iPolys = 2 * (mesh.iWidth - 1) * (mesh.iHeight - 1);
    std::vector<TerrainVertex> vertices(static_cast<std::size_t>(iVertices));
    std::vector<WORD> indices(static_cast<std::size_t>(iPolys) * 3);
    WriteTerrainVertices(vertices.data(), map, {1.0f, 1.0f, 9.0f});
    WriteTerrainIndices(indices.data(), mesh.iWidth, mesh.iHeight);
    mesh.pQuery = std::make_unique<CXHeightQuery>();
    mesh.pQuery->Build(vertices.data(), iVertices, indices.data(), iPolys, mesh.iWidth - 1,
                       mesh.iHeight - 1);
    return mesh;
}

Mesh RandomMap()
{
    // 65536 vertices, the last numbered 65535, which is the highest a WORD index can hold.
    std::vector<BYTE> pixels(256 * 256);
    std::uint32_t iState = 256;
    for (BYTE& b : pixels)
        b = static_cast<BYTE>(Next(iState));
    BitmapFile map = {};
    map.fileHeader.bfType = BMP_SIGNATURE;
    map.infoHeader.biWidth = 256;
    map.infoHeader.biHeight = 256;
    map.infoHeader.biBitCount = 8;
    map.infoHeader.biSizeImage = static_cast<DWORD>(pixels.size());
    map.pPixels = pixels.data();
    return Build(map);
}

Mesh SceneMap()
{
    seams::SetMediaFolder(SKERRY_SOURCE_DIR "/media");
    BitmapFile map;
    ReadBitmapFile(&map, "media\\land\\earthheightmap.bmp");
    Mesh mesh = Build(map);
    FreeBitmapPixels(&map);
    return mesh;
}

const Mesh& MeshOf(int iMap)
{
    // The first call builds both maps, whichever is asked for; it comes before the timed loop, so
    // building is not measured.
    static const Mesh meshes[2] = {RandomMap(), SceneMap()};
    return meshes[iMap];
}

// Points where the ball can stand: anywhere over the map.
template <bool bScan> void HeightQuery(benchmark::State& state)
{
    const Mesh& mesh = MeshOf(static_cast<int>(state.range(0)));
    if (!mesh.pQuery)
    {
        state.SkipWithError("no height map");
        return;
    }
    std::vector<Vec3> points(4096);
    std::uint32_t iState = 7;
    // Dividing by 2^24 gives a fraction from 0 to just under 1, so no point lies past the last
    // vertex. Scan and buckets start from the same seed and get the same points.
    for (Vec3& v : points)
        v = Vec3((mesh.iWidth - 1) * (Next(iState) / 16777216.0f), 0.0f,
                 (mesh.iHeight - 1) * (Next(iState) / 16777216.0f));
    std::size_t i = 0;
    for (auto _ : state)
    {
        const Vec3& v = points[i++ % points.size()];
        benchmark::DoNotOptimize(bScan ? mesh.pQuery->ScanHeight(v) : mesh.pQuery->Height(v));
    }
    state.SetLabel(state.range(0) == 0 ? "random 256 x 256" : "scene map");
}

} // namespace

BENCHMARK(HeightQuery<true>)->Name("HeightQuery/Scan")->Arg(0)->Arg(1);
BENCHMARK(HeightQuery<false>)->Name("HeightQuery/Buckets")->Arg(0)->Arg(1);

BENCHMARK_MAIN();
