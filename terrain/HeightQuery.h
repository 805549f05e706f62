#pragma once
// The ground height under a point: a vertical segment through the point meets
// the terrain's triangles, and the first one in index-list order that it
// crosses inside its edges gives the height.

#include <vector>

#include "math/Vec3.h"
#include "terrain/TerrainMesh.h"

// True when the segment p1–p2 crosses the plane of vA, vB, vC at a point whose
// angle sum to the corners reaches 2 × 0.9999 × π. The crossing point is
// written through pCollisionPoint as soon as it is known, also on a miss.
bool LineTriangleCollision(Vec3 vA, Vec3 vB, Vec3 vC, Vec3 p1, Vec3 p2, Vec3* pCollisionPoint);

// A copy of the mesh in ordinary memory and a grid of buckets over the
// triangles' ground-plane footprints. Built once; queries allocate nothing.
class CXHeightQuery
{
  public:
    void Build(const TerrainVertex* pVertices, int iNumVertices, const WORD* pIndices,
               int iNumPolys, int iCellsX, int iCellsZ);
    void Clear();

    // Both take the point in the terrain's own frame and answer 0.0 on a miss.
    // ScanHeight walks every triangle in order: the reference.
    float ScanHeight(const Vec3& vPoint) const;
    // Height tests only the triangles of the point's bucket, in the same
    // order, and gives the same float as ScanHeight for every point.
    float Height(const Vec3& vPoint) const;

    int BucketCount() const { return iBucketsX * iBucketsZ; }
    int MostCandidates() const;

  private:
    // The corners the test takes: the first one pulled 0.1 % towards the origin.
    void Corners(int iTriangle, Vec3 (&v)[3]) const;
    bool Hit(int iTriangle, const Vec3& p1, const Vec3& p2, float* pHeight) const;
    int BucketX(float x) const;
    int BucketZ(float z) const;

    std::vector<Vec3> vPositions;
    std::vector<WORD> iIndexList;
    int iNumPolys = 0;

    // Bucket (i, j) holds iBucketList[iBucketStart[b] .. iBucketStart[b + 1]),
    // b = j × iBucketsX + i, in ascending triangle order.
    std::vector<int> iBucketStart;
    std::vector<int> iBucketList;
    int iBucketsX = 0;
    int iBucketsZ = 0;
    float fOriginX = 0.0f;
    float fOriginZ = 0.0f;
    float fInvCellX = 0.0f;
    float fInvCellZ = 0.0f;
    // No triangle can accept a point outside this box.
    float fLowX = 0.0f;
    float fLowZ = 0.0f;
    float fHighX = -1.0f;
    float fHighZ = -1.0f;
};
