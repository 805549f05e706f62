#include "terrain/HeightQuery.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

#include "math/Scalar.h"

namespace
{

// A point counts as inside when its angle sum reaches 0.9999 of 2π, with the
// single-precision π: about 6.2825572.
constexpr double kInsideSum = 2.0 * 0.9999 * static_cast<double>(D3DX_PI);
constexpr float kFirstCornerPull = 0.999f;
constexpr float kSegmentTop = 400.0f;
constexpr float kSegmentBottom = -400.0f;

double CornerAngle(const Vec3& vS, const Vec3& vT)
{
    const float fLengths = D3DXVec3Length(&vS) * D3DXVec3Length(&vT);
    // The point sits on this corner: the angle has no direction to measure.
    if (fLengths == 0.0f)
        return 0.0;
    float fCos = D3DXVec3Dot(&vS, &vT) / fLengths;
    // On an edge the quotient is -1 in exact arithmetic, but rounding often
    // lands it just below, and an angle lost there makes both triangles of
    // that edge reject the point. A NaN quotient passes through both tests.
    if (fCos < -1.0f)
        fCos = -1.0f;
    else if (fCos > 1.0f)
        fCos = 1.0f;
    const double fAngle = std::acos(static_cast<double>(fCos));
    return std::isnan(fAngle) ? 0.0 : fAngle;
}

struct Box
{
    float fLowX, fLowZ, fHighX, fHighZ;
};

float Widen(double f)
{
    if (f > FLT_MAX)
        return INFINITY;
    if (f < -FLT_MAX)
        return -INFINITY;
    return static_cast<float>(f);
}

bool IsFinite(const Vec3& v)
{
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

double EdgeLength(const Vec3& a, const Vec3& b)
{
    const double x = double(a.x) - b.x, y = double(a.y) - b.y, z = double(a.z) - b.z;
    return std::sqrt(x * x + y * y + z * z);
}

double LargestCoordinate(const Vec3& v)
{
    return std::max({std::fabs(double(v.x)), std::fabs(double(v.y)), std::fabs(double(v.z))});
}

// The triangle's footprint, widened far past every point its test can accept.
// The angle-sum tolerance admits points up to about 1e-4 of an edge's length
// beyond an edge (rounding of the quotient near -1 included); near a corner,
// rounding of the coordinates and of the segment's end at 400 can let through
// points a few units in the last place away.
Box Footprint(const Vec3 (&v)[3])
{
    const double fLongest =
        std::max({EdgeLength(v[0], v[1]), EdgeLength(v[1], v[2]), EdgeLength(v[2], v[0])});
    const double fLargest =
        std::max({LargestCoordinate(v[0]), LargestCoordinate(v[1]), LargestCoordinate(v[2])});
    const double fMargin = 1e-3 * fLongest + 1e-5 * fLargest + 1e-3;
    const double fLowX = std::min({v[0].x, v[1].x, v[2].x}) - fMargin;
    const double fLowZ = std::min({v[0].z, v[1].z, v[2].z}) - fMargin;
    const double fHighX = std::max({v[0].x, v[1].x, v[2].x}) + fMargin;
    const double fHighZ = std::max({v[0].z, v[1].z, v[2].z}) + fMargin;
    return {Widen(fLowX), Widen(fLowZ), Widen(fHighX), Widen(fHighZ)};
}

// Monotonic in f, whatever the rounding: a footprint spanning f0..f1 is filed
// in every bucket from BucketOf(f0) to BucketOf(f1), and so in the bucket of
// every point between.
int BucketOf(float f, float fOrigin, float fInv, int n)
{
    const float t = (f - fOrigin) * fInv;
    if (!(t > 0.0f))
        return 0;
    if (t >= static_cast<float>(n))
        return n - 1;
    return static_cast<int>(t);
}

// Buckets along one axis and their scale; a flat or unbounded extent gets one.
void Axis(float fLow, float fHigh, int iCells, int* pBuckets, float* pInv)
{
    *pBuckets = 1;
    *pInv = 0.0f;
    const float fExtent = fHigh - fLow;
    const int n = std::max(1, 2 * iCells);
    if (!(fExtent > 0.0f) || !std::isfinite(fExtent))
        return;
    const float fInv = static_cast<float>(n) / fExtent;
    if (!std::isfinite(fInv))
        return;
    *pBuckets = n;
    *pInv = fInv;
}

} // namespace

bool LineTriangleCollision(Vec3 vA, Vec3 vB, Vec3 vC, Vec3 p1, Vec3 p2, Vec3* pCollisionPoint)
{
    Vec3 e1 = vB - vA;
    Vec3 e2 = vC - vA;
    D3DXVec3Normalize(&e1, &e1);
    D3DXVec3Normalize(&e2, &e2);
    Vec3 vNormal;
    D3DXVec3Cross(&vNormal, &e1, &e2);
    const float d = -D3DXVec3Dot(&vNormal, &vA);
    const float d1 = D3DXVec3Dot(&vNormal, &p1) + d;
    const float d2 = D3DXVec3Dot(&vNormal, &p2) + d;
    if (!(d1 * d2 < 0.0f))
        return false;

    Vec3 vLineDirection = p1 - p2;
    D3DXVec3Normalize(&vLineDirection, &vLineDirection);
    const float fNumerator = -(D3DXVec3Dot(&vNormal, &p1) + d);
    const float fDenominator = D3DXVec3Dot(&vNormal, &vLineDirection);
    if (fDenominator == 0.0f)
        return false;
    const float s = fNumerator / fDenominator;
    const Vec3 vPoint(vLineDirection.x * s + p1.x, vLineDirection.y * s + p1.y,
                      vLineDirection.z * s + p1.z);
    *pCollisionPoint = vPoint;

    const Vec3 vTriangle[3] = {vA, vB, vC};
    double fSum = 0.0;
    for (int i = 0; i < 3; ++i)
        fSum += CornerAngle(vTriangle[i] - vPoint, vTriangle[(i + 1) % 3] - vPoint);
    return fSum >= kInsideSum;
}

void CXHeightQuery::Build(const TerrainVertex* pVertices, int iNumVertices, const WORD* pIndices,
                          int iPolys, int iCellsX, int iCellsZ)
{
    Clear();
    vPositions.reserve(static_cast<std::size_t>(iNumVertices));
    for (int i = 0; i < iNumVertices; ++i)
        vPositions.emplace_back(pVertices[i].x, pVertices[i].y, pVertices[i].z);
    iIndexList.assign(pIndices, pIndices + 3 * static_cast<std::size_t>(iPolys));
    iNumPolys = iPolys;

    // A triangle with a corner that is not finite has NaN edge directions
    // and accepts no point, so it is filed nowhere.
    std::vector<Box> boxes(static_cast<std::size_t>(iNumPolys));
    std::vector<bool> bFiled(boxes.size());
    Box extent = {INFINITY, INFINITY, -INFINITY, -INFINITY};
    Box reach = extent;
    for (int t = 0; t < iNumPolys; ++t)
    {
        Vec3 v[3];
        Corners(t, v);
        if (!IsFinite(v[0]) || !IsFinite(v[1]) || !IsFinite(v[2]))
            continue;
        bFiled[t] = true;
        boxes[t] = Footprint(v);
        extent.fLowX = std::min({extent.fLowX, v[0].x, v[1].x, v[2].x});
        extent.fLowZ = std::min({extent.fLowZ, v[0].z, v[1].z, v[2].z});
        extent.fHighX = std::max({extent.fHighX, v[0].x, v[1].x, v[2].x});
        extent.fHighZ = std::max({extent.fHighZ, v[0].z, v[1].z, v[2].z});
        reach.fLowX = std::min(reach.fLowX, boxes[t].fLowX);
        reach.fLowZ = std::min(reach.fLowZ, boxes[t].fLowZ);
        reach.fHighX = std::max(reach.fHighX, boxes[t].fHighX);
        reach.fHighZ = std::max(reach.fHighZ, boxes[t].fHighZ);
    }
    if (reach.fLowX > reach.fHighX)
        return; // nothing can be hit: the empty reach answers every point with 0.0
    fLowX = reach.fLowX;
    fLowZ = reach.fLowZ;
    fHighX = reach.fHighX;
    fHighZ = reach.fHighZ;
    fOriginX = extent.fLowX;
    fOriginZ = extent.fLowZ;
    Axis(extent.fLowX, extent.fHighX, iCellsX, &iBucketsX, &fInvCellX);
    Axis(extent.fLowZ, extent.fHighZ, iCellsZ, &iBucketsZ, &fInvCellZ);

    // Two passes over the triangles in order: count, then fill, so that each
    // bucket lists its triangles in index-list order.
    iBucketStart.assign(static_cast<std::size_t>(BucketCount()) + 1, 0);
    for (int iPass = 0; iPass < 2; ++iPass)
    {
        std::vector<int> iNext(iBucketStart.begin(), iBucketStart.end() - 1);
        for (int t = 0; t < iNumPolys; ++t)
        {
            if (!bFiled[t])
                continue;
            const Box& box = boxes[t];
            for (int j = BucketZ(box.fLowZ); j <= BucketZ(box.fHighZ); ++j)
                for (int i = BucketX(box.fLowX); i <= BucketX(box.fHighX); ++i)
                {
                    const int b = j * iBucketsX + i;
                    if (iPass == 0)
                        ++iBucketStart[b + 1];
                    else
                        iBucketList[iNext[b]++] = t;
                }
        }
        if (iPass == 0)
        {
            for (std::size_t b = 1; b < iBucketStart.size(); ++b)
                iBucketStart[b] += iBucketStart[b - 1];
            iBucketList.resize(static_cast<std::size_t>(iBucketStart.back()));
        }
    }
}

void CXHeightQuery::Clear()
{
    *this = CXHeightQuery();
}

void CXHeightQuery::Corners(int iTriangle, Vec3 (&v)[3]) const
{
    const WORD* pIndex = &iIndexList[3 * static_cast<std::size_t>(iTriangle)];
    v[0] = vPositions[pIndex[0]];
    v[0] *= kFirstCornerPull;
    v[1] = vPositions[pIndex[1]];
    v[2] = vPositions[pIndex[2]];
}

bool CXHeightQuery::Hit(int iTriangle, const Vec3& p1, const Vec3& p2, float* pHeight) const
{
    Vec3 v[3];
    Corners(iTriangle, v);
    Vec3 vCollisionPoint;
    if (!LineTriangleCollision(v[0], v[1], v[2], p1, p2, &vCollisionPoint))
        return false;
    *pHeight = vCollisionPoint.y;
    return true;
}

int CXHeightQuery::BucketX(float x) const
{
    return BucketOf(x, fOriginX, fInvCellX, iBucketsX);
}

int CXHeightQuery::BucketZ(float z) const
{
    return BucketOf(z, fOriginZ, fInvCellZ, iBucketsZ);
}

float CXHeightQuery::ScanHeight(const Vec3& vPoint) const
{
    const Vec3 p1(vPoint.x, kSegmentTop, vPoint.z);
    const Vec3 p2(vPoint.x, kSegmentBottom, vPoint.z);
    float fHeight = 0.0f;
    for (int t = 0; t < iNumPolys; ++t)
        if (Hit(t, p1, p2, &fHeight))
            return fHeight;
    return 0.0f;
}

float CXHeightQuery::Height(const Vec3& vPoint) const
{
    // Written so that a NaN coordinate fails it too.
    if (!(vPoint.x >= fLowX && vPoint.x <= fHighX && vPoint.z >= fLowZ && vPoint.z <= fHighZ))
        return 0.0f;
    const Vec3 p1(vPoint.x, kSegmentTop, vPoint.z);
    const Vec3 p2(vPoint.x, kSegmentBottom, vPoint.z);
    const int b = BucketZ(vPoint.z) * iBucketsX + BucketX(vPoint.x);
    float fHeight = 0.0f;
    for (int k = iBucketStart[b]; k < iBucketStart[b + 1]; ++k)
        if (Hit(iBucketList[k], p1, p2, &fHeight))
            return fHeight;
    return 0.0f;
}

int CXHeightQuery::MostCandidates() const
{
    int iMost = 0;
    for (std::size_t b = 0; b + 1 < iBucketStart.size(); ++b)
        iMost = std::max(iMost, iBucketStart[b + 1] - iBucketStart[b]);
    return iMost;
}
