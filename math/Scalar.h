#pragma once
// Single-precision sine, cosine, arc cosine and square root: each evaluates the
// double-precision function on its float argument and rounds the result to a
// float once. The callers' numbers (wave heights, the ball's rows, the camera
// heading) are defined through this one rounding, so sinf and friends, whose
// results may differ in the last bit, must not stand in for these.

#include <cmath>

inline float SinF(float f)
{
    return static_cast<float>(std::sin(static_cast<double>(f)));
}
inline float CosF(float f)
{
    return static_cast<float>(std::cos(static_cast<double>(f)));
}
inline float AcosF(float f)
{
    return static_cast<float>(std::acos(static_cast<double>(f)));
}
inline float SqrtF(float f)
{
    return static_cast<float>(std::sqrt(static_cast<double>(f)));
}

// The π every module uses, rounded to a float (3.1415927).
inline constexpr float D3DX_PI = 3.14159265358979323846f;
