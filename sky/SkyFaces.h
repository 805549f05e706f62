#pragma once
// Where each corner of the sky box's six faces lies and which texel it shows.
// The box draws from this table and the media generator paints the face
// images through it, so the two cannot disagree about which image lies on
// which plane or which way up it reads: that is what keeps the seams closed.

enum SkyFace
{
    SKY_FRONT,  // z = Z1
    SKY_BACK,   // z = Z0
    SKY_RIGHT,  // x = X0
    SKY_LEFT,   // x = X1
    SKY_BOTTOM, // y = Y0
    SKY_TOP,    // y = Y1
    SKY_FACES
};

inline constexpr int kSkyFaceVertices = 6; // two triangles sharing a diagonal

// Each coordinate picks a bound of the box: 0 the low one (X0, Y0, Z0), 1 the
// high one (X1, Y1, Z1). (u, v) = (0, 0) is the image's top-left.
struct SkyCorner
{
    int x, y, z;
    float u, v;
};

// One row per face, in face order; corners 1 to 3 are the first triangle.
// clang-format off
inline constexpr SkyCorner kSkyCorners[SKY_FACES][kSkyFaceVertices] = {
    {{0, 0, 1, 0, 1}, {1, 1, 1, 1, 0}, {0, 1, 1, 0, 0}, {0, 0, 1, 0, 1}, {1, 0, 1, 1, 1}, {1, 1, 1, 1, 0}},
    {{0, 0, 0, 1, 1}, {1, 1, 0, 0, 0}, {0, 1, 0, 1, 0}, {0, 0, 0, 1, 1}, {1, 0, 0, 0, 1}, {1, 1, 0, 0, 0}},
    {{0, 0, 0, 0, 1}, {0, 0, 1, 1, 1}, {0, 1, 1, 1, 0}, {0, 0, 0, 0, 1}, {0, 1, 1, 1, 0}, {0, 1, 0, 0, 0}},
    {{1, 0, 0, 1, 1}, {1, 0, 1, 0, 1}, {1, 1, 1, 0, 0}, {1, 0, 0, 1, 1}, {1, 1, 1, 0, 0}, {1, 1, 0, 1, 0}},
    {{0, 0, 0, 0, 1}, {1, 0, 1, 1, 0}, {0, 0, 1, 0, 0}, {0, 0, 0, 0, 1}, {1, 0, 0, 1, 1}, {1, 0, 1, 1, 0}},
    {{0, 1, 0, 0, 0}, {1, 1, 1, 1, 1}, {0, 1, 1, 0, 1}, {0, 1, 0, 0, 0}, {1, 1, 0, 1, 0}, {1, 1, 1, 1, 1}},
};
// clang-format on
