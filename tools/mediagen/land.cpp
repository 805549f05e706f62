// The terrain's two images: an island height map that fits inside the water
// at the scene's placement, and a colour map that follows its heights.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "tools/mediagen/Images.h"

namespace
{

// 33 × 27 samples at spacing 1 from (-16, 0, -13): x -16..16, z -13..13, well
// inside the water's -30..30.
constexpr int kMapWidth = 33;
constexpr int kMapHeight = 27;
constexpr int kColourSize = 1024;
constexpr float kHeightScale = 9.0f; // y of a sample of 255 in the scene
constexpr std::uint32_t kSeed = 0x5EA15u;

float Smoothstep(float e0, float e1, float x)
{
    const float t = std::clamp((x - e0) / (e1 - e0), 0.0f, 1.0f);
    return t * t * (3.0f - 2.0f * t);
}

float Lerp(float a, float b, float t)
{
    return a + (b - a) * t;
}

// Lattice values in -1..1 from an integer hash: the same on every machine.
float Lattice(int i, int j, std::uint32_t iSeed)
{
    std::uint32_t h = static_cast<std::uint32_t>(i) * 0x8DA6B343u ^
                      static_cast<std::uint32_t>(j) * 0xD8163841u ^ iSeed * 0xCB1AB31Fu;
    h ^= h >> 13;
    h *= 0x5BD1E995u;
    h ^= h >> 15;
    return static_cast<float>(h & 0xFFFFFF) / static_cast<float>(0x7FFFFF) - 1.0f;
}

float ValueNoise(float x, float z, std::uint32_t iSeed)
{
    const int i = static_cast<int>(std::floor(x)), j = static_cast<int>(std::floor(z));
    const float fx = Smoothstep(0.0f, 1.0f, x - i), fz = Smoothstep(0.0f, 1.0f, z - j);
    const float a = Lerp(Lattice(i, j, iSeed), Lattice(i + 1, j, iSeed), fx);
    const float b = Lerp(Lattice(i, j + 1, iSeed), Lattice(i + 1, j + 1, iSeed), fx);
    return Lerp(a, b, fz);
}

float Fractal(float x, float z, int iOctaves, std::uint32_t iSeed)
{
    float fSum = 0.0f, fAmplitude = 0.5f;
    for (int k = 0; k < iOctaves; ++k)
    {
        fSum += fAmplitude * ValueNoise(x, z, iSeed + static_cast<std::uint32_t>(k));
        x *= 2.0f;
        z *= 2.0f;
        fAmplitude *= 0.5f;
    }
    return fSum;
}

float Bump(float c, float r, float c0, float r0, float fRadius)
{
    const float dc = c - c0, dr = r - r0;
    return std::exp(-(dc * dc + dr * dr) / (2.0f * fRadius * fRadius));
}

// The sample (0..255) at grid column c and row r; row 0 lies at the scene's z = -13.
float IslandSample(int c, int r)
{
    const float dx = (c - 16.0f) / 14.5f, dz = (r - 13.0f) / 11.5f;
    const float fCoast = 0.22f * Fractal(c / 6.0f, r / 6.0f, 2, kSeed);
    const float d = std::sqrt(dx * dx + dz * dz) + fCoast;
    // Land inside d = 0.62, open water beyond d = 1: the shore slopes in between.
    const float fLand = Smoothstep(1.0f, 0.62f, d);
    const float fHills = 170.0f * Bump(c, r, 21.5f, 15.5f, 3.2f) +
                         95.0f * Bump(c, r, 9.5f, 9.0f, 2.8f) +
                         60.0f * Bump(c, r, 13.0f, 19.5f, 2.5f);
    const float fRough = 36.0f * Fractal(c / 3.0f, r / 3.0f, 3, kSeed + 7);
    return std::clamp(fLand * (40.0f + fHills + fRough * fLand), 0.0f, 255.0f);
}

std::vector<std::uint8_t> HeightSamples()
{
    std::vector<std::uint8_t> samples(kMapWidth * kMapHeight);
    for (int r = 0; r < kMapHeight; ++r)
        for (int c = 0; c < kMapWidth; ++c)
            samples[r * kMapWidth + c] = static_cast<std::uint8_t>(std::lround(IslandSample(c, r)));
    return samples;
}

// The height in scene units between the samples, as the mesh's triangles
// interpolate it to within a fraction of a unit.
float HeightAt(const std::vector<std::uint8_t>& samples, float c, float r)
{
    c = std::clamp(c, 0.0f, kMapWidth - 1.0f);
    r = std::clamp(r, 0.0f, kMapHeight - 1.0f);
    const int c0 = std::min(static_cast<int>(c), kMapWidth - 2);
    const int r0 = std::min(static_cast<int>(r), kMapHeight - 2);
    const float fc = c - c0, fr = r - r0;
    auto at = [&](int cc, int rr) { return samples[rr * kMapWidth + cc] / 255.0f * kHeightScale; };
    return Lerp(Lerp(at(c0, r0), at(c0 + 1, r0), fc), Lerp(at(c0, r0 + 1), at(c0 + 1, r0 + 1), fc),
                fr);
}

struct Colour
{
    float r, g, b;
};

Colour Mix(const Colour& a, const Colour& b, float t)
{
    return {Lerp(a.r, b.r, t), Lerp(a.g, b.g, t), Lerp(a.b, b.b, t)};
}

// Sand at the shore, grass, rock on the heights and on steep slopes, snow on top.
// The seabed lies at y = 0, the water's mean level, so the waves uncover it half
// the time: it takes the water texture's own mean colour, shallows lighten
// towards the beach, and the sand starts above the highest wave (0.48).
Colour GroundColour(float y, float fSlope, float fPatch, float fGrain)
{
    const Colour seabed = {49, 104, 135}, shallows = {78, 142, 150}, sand = {220, 202, 152},
                 grass = {70, 122, 48}, meadow = {122, 152, 70}, forest = {46, 88, 38},
                 rock = {118, 108, 98}, snow = {242, 243, 248};
    const float yJitter = y + 0.35f * fPatch;
    Colour ground = Mix(seabed, shallows, Smoothstep(0.05f, 0.4f, y));
    ground = Mix(ground, sand, Smoothstep(0.4f, 0.6f, y + 0.05f * fPatch));
    Colour green = Mix(grass, meadow, Smoothstep(-0.3f, 0.5f, fPatch));
    green = Mix(green, forest, Smoothstep(1.2f, 2.2f, fSlope + fPatch) * Smoothstep(1.5f, 2.5f, y));
    ground = Mix(ground, green, Smoothstep(0.75f, 1.05f, y + 0.2f * fPatch));
    const float fRock = std::max(Smoothstep(3.8f, 4.8f, yJitter), Smoothstep(2.6f, 3.6f, fSlope));
    ground = Mix(ground, rock, fRock * Smoothstep(0.9f, 1.3f, y));
    ground = Mix(ground, snow, Smoothstep(6.1f, 6.6f, yJitter + 0.3f * fGrain));
    const float fShade = 1.0f + 0.08f * fGrain;
    return {ground.r * fShade, ground.g * fShade, ground.b * fShade};
}

std::vector<Rgb> ColourTexels(const std::vector<std::uint8_t>& samples)
{
    std::vector<Rgb> texels(static_cast<std::size_t>(kColourSize) * kColourSize);
    for (int py = 0; py < kColourSize; ++py)
        for (int px = 0; px < kColourSize; ++px)
        {
            // The mesh maps column c to u = c / width and row r to
            // v = 1 - r / height, with v = 0 at the image's top row.
            const float u = (px + 0.5f) / kColourSize, v = (py + 0.5f) / kColourSize;
            const float c = u * kMapWidth, r = (1.0f - v) * kMapHeight;
            const float y = HeightAt(samples, c, r);
            const float fStep = 0.25f;
            const float fSlope =
                std::hypot(HeightAt(samples, c + fStep, r) - HeightAt(samples, c - fStep, r),
                           HeightAt(samples, c, r + fStep) - HeightAt(samples, c, r - fStep)) /
                (2.0f * fStep);
            const float fPatch = Fractal(c * 0.9f, r * 0.9f, 3, kSeed + 20);
            const float fGrain = Fractal(px / 3.0f, py / 3.0f, 2, kSeed + 40);
            const Colour ground = GroundColour(y, fSlope, fPatch, fGrain);
            auto channel = [](float f) {
                return static_cast<std::uint8_t>(std::lround(std::clamp(f, 0.0f, 255.0f)));
            };
            texels[static_cast<std::size_t>(py) * kColourSize + px] = {
                channel(ground.r), channel(ground.g), channel(ground.b)};
        }
    return texels;
}

} // namespace

bool WriteLandMedia(const char* szMediaDir)
{
    const std::filesystem::path dir = std::filesystem::path(szMediaDir) / "land";
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);

    const std::vector<std::uint8_t> samples = HeightSamples();
    // The writer takes the picture's top row first; the file keeps row 0 (z
    // = -13) as its first stored row, the picture's bottom.
    std::vector<std::uint8_t> picture(samples.size());
    for (int r = 0; r < kMapHeight; ++r)
        std::copy_n(samples.begin() + r * kMapWidth, kMapWidth,
                    picture.begin() + (kMapHeight - 1 - r) * kMapWidth);
    Rgb grey[256];
    for (int i = 0; i < 256; ++i)
        grey[i] = {static_cast<std::uint8_t>(i), static_cast<std::uint8_t>(i),
                   static_cast<std::uint8_t>(i)};
    const bool bHeights = WriteBmp8((dir / "earthheightmap.bmp").string().c_str(), kMapWidth,
                                    kMapHeight, picture, grey);
    const bool bColours = WriteBmp24((dir / "earthcolormap.bmp").string().c_str(), kColourSize,
                                     kColourSize, ColourTexels(samples));
    return bHeights && bColours;
}
