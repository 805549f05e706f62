// The bucketed height query must give the very float the linear scan gives,
// for every point. Each map is probed at random points, on cell edges, cell
// diagonals and corners, just outside the map and far away, under several
// placements and spacings.
//
// The scan tests up to every triangle per point, so the default run scales
// the number of points down with the map's size; set SKERRY_AGREEMENT_POINTS
// to the number of points per map (spread over the placements) for a long run.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "terrain/CXTerrain.h"
#include "tests/support/DeviceTest.h"
#include "tests/support/RowName.h"
#include "tests/terrain/BmpFixture.h"

namespace
{

struct Placement
{
    const char* szName;
    float x, z;
    float fScaleX, fScaleZ, fScaleHeight;
};

const Placement kPlacements[] = {
    {"scene", -16.0f, -13.0f, 1.0f, 1.0f, 9.0f},
    {"origin", 0.0f, 0.0f, 1.0f, 1.0f, 9.0f},
    {"odd spacing", 3.7f, -120.25f, 0.37f, 2.5f, 40.0f},
    {"fine spacing", 0.5f, 0.25f, 0.01f, 0.01f, 9.0f},
    {"tall and wide", -1000.0f, 1000.0f, 10.0f, 10.0f, 1000.0f},
};

struct MapCase
{
    const char* szName;
    int iWidth, iHeight;
    int iSeed; // -1: every sample 0, -2: every sample 255, -3: the committed map
};

void PrintTo(const MapCase& map, std::ostream* pOut)
{
    *pOut << map.szName;
}

const MapCase kMaps[] = {
    {"AllZero", 16, 16, -1},    {"All255", 16, 16, -2},   {"TwoByTwoHill", 2, 2, -2},
    {"Random33x27", 33, 27, 3}, {"Random64", 64, 64, 64}, {"Random256", 256, 256, 256},
    {"CommittedMap", 0, 0, -3},
};

std::uint64_t Mix(std::uint64_t x)
{
    x += 0x9E3779B97F4A7C15ull;
    x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
    x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
    return x ^ (x >> 31);
}

Bytes Samples(const MapCase& map)
{
    Bytes samples(static_cast<std::size_t>(map.iWidth * map.iHeight));
    for (std::size_t i = 0; i < samples.size(); ++i)
        samples[i] = map.iSeed == -1   ? 0
                     : map.iSeed == -2 ? 255
                                       : static_cast<std::uint8_t>(Mix(map.iSeed * 1000003ull + i));
    return samples;
}

// Point i of a map, in world coordinates; the same for any thread count.
class Probe
{
  public:
    Probe(const Placement& place, int iWidth, int iHeight)
        : place(place), fMaxX((iWidth - 1) * place.fScaleX), fMaxZ((iHeight - 1) * place.fScaleZ),
          iCellsX(iWidth - 1), iCellsZ(iHeight - 1)
    {
    }

    void Point(std::uint64_t i, float* pX, float* pZ) const
    {
        std::uint64_t h = Mix(i);
        auto unit = [&h] {
            h = Mix(h);
            return static_cast<float>(h >> 40) / static_cast<float>(1 << 24);
        };
        auto cell = [&h](int n) {
            h = Mix(h);
            return static_cast<int>(h % static_cast<std::uint64_t>(n + 1));
        };
        const float fMargin = 0.1f * std::max(fMaxX, fMaxZ) + 1.0f;
        float x = -fMargin + unit() * (fMaxX + 2 * fMargin);
        float z = -fMargin + unit() * (fMaxZ + 2 * fMargin);
        const int c = cell(iCellsX), r = cell(iCellsZ);
        const float fCellX = c * place.fScaleX, fCellZ = r * place.fScaleZ;
        switch (i % 8)
        {
        case 0: // anywhere around the map
            break;
        case 1: // on a column line
            x = fCellX;
            break;
        case 2: // on a row line
            z = fCellZ;
            break;
        case 3: // on a cell's diagonal
        {
            const float t = unit();
            x = (c + t) * place.fScaleX;
            z = (r + t) * place.fScaleZ;
            break;
        }
        case 4: // on a grid vertex, a pulled first corner, or a float beside one
        {
            const float fPull = (h & 1) ? 0.999f : 1.0f;
            x = fCellX * fPull;
            z = fCellZ * fPull;
            const int iNudge = static_cast<int>((h >> 1) % 5) - 2;
            for (int k = 0; k < std::abs(iNudge); ++k)
                x = std::nextafter(x, iNudge < 0 ? -INFINITY : INFINITY);
            break;
        }
        case 5: // just outside an edge of the map
        {
            const float fTiny = unit() * 1e-3f * place.fScaleX;
            switch (h % 4)
            {
            case 0:
                x = -fTiny;
                break;
            case 1:
                x = fMaxX + fTiny;
                break;
            case 2:
                z = -fTiny;
                break;
            default:
                z = fMaxZ + fTiny;
                break;
            }
            break;
        }
        case 6: // far away
        {
            const float fFar[] = {1e3f, 1e6f, 3e9f, 1e30f, 3e38f};
            x = fFar[h % 5] * ((h & 8) ? -1.0f : 1.0f);
            z = fFar[(h >> 4) % 5] * ((h & 16) ? -1.0f : 1.0f) * unit();
            break;
        }
        default: // not finite
        {
            const float fOdd[] = {INFINITY, -INFINITY, std::numeric_limits<float>::quiet_NaN()};
            ((h & 1) ? x : z) = fOdd[(h >> 1) % 3];
            break;
        }
        }
        *pX = x + place.x;
        *pZ = z + place.z;
    }

  private:
    Placement place;
    float fMaxX, fMaxZ;
    int iCellsX, iCellsZ;
};

std::uint64_t PointsPerMap(int iNumPolys)
{
    if (const char* sz = std::getenv("SKERRY_AGREEMENT_POINTS"))
        return std::strtoull(sz, nullptr, 10);
    // About 1.5e8 triangle tests per map in the scan.
    return std::min<std::uint64_t>(1000000, 150000000ull / static_cast<std::uint64_t>(iNumPolys));
}

class AgreementTest : public NullDeviceTest, public testing::WithParamInterface<MapCase>
{
  protected:
    void TearDown() override
    {
        seams::SetMediaFolder(nullptr);
        NullDeviceTest::TearDown();
    }

    // Probes points [0, n) over every thread; counts the points whose answers differ.
    std::uint64_t Disagreements(CXTerrain& terrain, const Probe& probe, std::uint64_t n)
    {
        std::atomic<std::uint64_t> iNext{0}, iWrong{0};
        std::mutex reportLock;
        auto work = [&] {
            for (std::uint64_t i; (i = iNext.fetch_add(1)) < n;)
            {
                float x, z;
                probe.Point(i, &x, &z);
                const float fIndexed = terrain.GetHeightAt(x, z);
                const float fScanned = terrain.GetHeightAtByScan(x, z);
                if (std::bit_cast<std::uint32_t>(fIndexed) ==
                    std::bit_cast<std::uint32_t>(fScanned))
                    continue;
                if (iWrong.fetch_add(1) < 5)
                {
                    std::lock_guard<std::mutex> lock(reportLock);
                    ADD_FAILURE() << "point " << i << " at (" << x << ", " << z << "): buckets "
                                  << fIndexed << ", scan " << fScanned;
                }
            }
        };
        std::vector<std::thread> threads(std::max(1u, std::thread::hardware_concurrency()));
        for (std::thread& t : threads)
            t = std::thread(work);
        for (std::thread& t : threads)
            t.join();
        return iWrong;
    }
};

} // namespace

TEST_P(AgreementTest, BucketsGiveTheScansFloatEverywhere)
{
    const MapCase& map = GetParam();
    TempFiles files;
    std::string szPath;
    int iWidth = map.iWidth, iHeight = map.iHeight;
    if (map.iSeed == -3)
    {
        seams::SetMediaFolder(SKERRY_SOURCE_DIR "/media");
        szPath = "media\\land\\earthheightmap.bmp";
        BitmapFile bitmap;
        if (!ReadBitmapFile(&bitmap, szPath.c_str()))
            GTEST_SKIP() << "no committed height map";
        iWidth = bitmap.infoHeader.biWidth;
        iHeight = std::abs(bitmap.infoHeader.biHeight);
        FreeBitmapPixels(&bitmap);
    }
    else
        szPath = files.Write("height.bmp", Bmp8(iWidth, iHeight, Samples(map)));

    const std::uint64_t iPoints = PointsPerMap(2 * (iWidth - 1) * (iHeight - 1));
    const std::uint64_t iPerPlacement = iPoints / std::size(kPlacements) + 1;
    for (const Placement& place : kPlacements)
    {
        SCOPED_TRACE(place.szName);
        CXTerrain terrain;
        ASSERT_TRUE(terrain.Create(&pDevice, szPath.c_str(), files.Path("none.bmp").c_str(),
                                   place.fScaleX, place.fScaleZ, place.fScaleHeight));
        terrain.SetPosition(place.x, 0.0f, place.z);
        const Probe probe(place, iWidth, iHeight);
        EXPECT_EQ(Disagreements(terrain, probe, iPerPlacement), 0u);
        terrain.Release();
    }
    RecordProperty("points", std::to_string(iPerPlacement * std::size(kPlacements)));
}

INSTANTIATE_TEST_SUITE_P(Maps, AgreementTest, testing::ValuesIn(kMaps), RowName());
