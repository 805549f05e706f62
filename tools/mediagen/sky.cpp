// The sea and sky images: the water's texture and the six sky box faces.
//
// Every face pixel is one sky function of the direction in which a viewer
// just above the water sees that pixel's point of the box, found through the
// box's own corner table. Neighbouring faces therefore agree along their
// shared edges by construction, and the horizon lies at the viewer's eye
// height, where the sea meets the sky.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <string>

#include "sky/SkyFaces.h"
#include "tools/mediagen/Images.h"

namespace
{

constexpr int kFaceSize = 1024;
constexpr int kOceanSize = 512;
constexpr int kQuality = 92;

// The box the scene builds: centre (0, 49, 0), 100 on every side.
constexpr double kLow[3] = {-50.0, -1.0, -50.0};
constexpr double kHigh[3] = {50.0, 99.0, 50.0};
// Roughly where the chase camera rides over the water.
constexpr double kEye[3] = {0.0, 2.0, 0.0};

struct Colour
{
    double r, g, b;
};

Colour Mix(const Colour& a, const Colour& b, double t)
{
    return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t};
}

double Clamp01(double t)
{
    return std::clamp(t, 0.0, 1.0);
}

double SmoothStep(double e0, double e1, double x)
{
    const double t = Clamp01((x - e0) / (e1 - e0));
    return t * t * (3.0 - 2.0 * t);
}

std::uint32_t Hash(std::int64_t x, std::int64_t y, std::uint32_t seed)
{
    std::uint32_t h = static_cast<std::uint32_t>(x) * 0x8DA6B343u ^
                      static_cast<std::uint32_t>(y) * 0xD8163841u ^ seed * 0xCB1AB31Fu;
    h ^= h >> 13;
    h *= 0x5BD1E995u;
    h ^= h >> 15;
    return h;
}

// Value noise in 0..1 on a unit lattice; with a period of p cells (p > 0) the
// lattice wraps, so an image covering whole periods tiles.
double ValueNoise(double x, double y, std::int64_t iPeriod, std::uint32_t seed)
{
    const double fx = std::floor(x), fy = std::floor(y);
    std::int64_t ix = static_cast<std::int64_t>(fx), iy = static_cast<std::int64_t>(fy);
    const double tx = SmoothStep(0.0, 1.0, x - fx), ty = SmoothStep(0.0, 1.0, y - fy);
    auto Corner = [&](std::int64_t cx, std::int64_t cy) {
        if (iPeriod > 0)
        {
            cx = ((cx % iPeriod) + iPeriod) % iPeriod;
            cy = ((cy % iPeriod) + iPeriod) % iPeriod;
        }
        return (Hash(cx, cy, seed) & 0xFFFFFF) / double(0xFFFFFF);
    };
    const double a = Corner(ix, iy), b = Corner(ix + 1, iy);
    const double c = Corner(ix, iy + 1), d = Corner(ix + 1, iy + 1);
    return (a + (b - a) * tx) + ((c + (d - c) * tx) - (a + (b - a) * tx)) * ty;
}

double Fbm(double x, double y, int iOctaves, std::int64_t iPeriod, std::uint32_t seed)
{
    double fSum = 0.0, fAmp = 0.5, fNorm = 0.0;
    for (int k = 0; k < iOctaves; ++k)
    {
        fSum += ValueNoise(x, y, iPeriod, seed + static_cast<std::uint32_t>(k)) * fAmp;
        fNorm += fAmp;
        fAmp *= 0.5;
        x *= 2.0;
        y *= 2.0;
        iPeriod *= 2;
    }
    return fSum / fNorm;
}

const Colour kZenith{38, 86, 168};
const Colour kUpperSky{78, 138, 210};
const Colour kHaze{196, 216, 232};
const Colour kSeaDeep{18, 58, 90};
const Colour kSeaFar{76, 114, 142};

// The sky above the horizon: a gradient from haze to deep blue, a soft sun
// glow, and a cloud layer 40 units up whose noise is taken where the ray
// meets it, so clouds shrink and thin towards the horizon as real ones do.
Colour SkyAbove(double dx, double dy, double dz)
{
    Colour c = Mix(kHaze, kUpperSky, SmoothStep(0.0, 0.35, dy));
    c = Mix(c, kZenith, SmoothStep(0.3, 1.0, dy));
    const double sun[3] = {0.42, 0.36, 0.83};
    const double fSun = std::max(0.0, dx * sun[0] + dy * sun[1] + dz * sun[2]);
    c = Mix(c, Colour{255, 246, 222}, 0.55 * std::pow(fSun, 24.0) + 0.35 * std::pow(fSun, 600.0));
    if (dy <= 0.0)
        return c;
    const double fDist = 40.0 / dy;
    const double px = dx * fDist / 16.0, pz = dz * fDist / 16.0;
    const double n = Fbm(px, pz, 6, 0, 17u);
    const double fCover = SmoothStep(0.46, 0.68, n) * SmoothStep(1400.0, 250.0, fDist);
    const double fShade = SmoothStep(0.5, 0.85, Fbm(px + 0.13, pz + 0.07, 4, 0, 91u));
    const Colour cloud = Mix(Colour{250, 251, 253}, Colour{168, 176, 192}, fShade * 0.8);
    return Mix(c, cloud, fCover * 0.92);
}

// Below the horizon the distant sea: dark under the viewer, paling towards
// the horizon as it reflects more sky, with ripples that fade with distance.
Colour SeaBelow(double dx, double dy, double dz)
{
    const double fDepth = -dy;
    const double fDist = kEye[1] / std::max(fDepth, 1e-4);
    Colour c = Mix(kSeaFar, kSeaDeep, SmoothStep(0.0, 0.35, fDepth));
    const double n = Fbm(dx * fDist / 3.0, dz * fDist / 4.0, 4, 0, 53u);
    const double fRipple = (n - 0.5) * 40.0 * SmoothStep(400.0, 20.0, fDist);
    c = {c.r + fRipple * 0.6, c.g + fRipple * 0.8, c.b + fRipple};
    // A thin lighter line where the far sea meets the haze marks the horizon.
    return Mix(c, Colour{150, 172, 188}, 0.5 * SmoothStep(0.012, 0.0, fDepth));
}

Rgb ToRgb(const Colour& c)
{
    auto Channel = [](double v) {
        return static_cast<std::uint8_t>(std::clamp(std::lround(v), 0L, 255L));
    };
    return {Channel(c.r), Channel(c.g), Channel(c.b)};
}

Rgb SkyColour(double dx, double dy, double dz)
{
    const double fLen = std::sqrt(dx * dx + dy * dy + dz * dz);
    dx /= fLen;
    dy /= fLen;
    dz /= fLen;
    return ToRgb(dy >= 0.0 ? SkyAbove(dx, dy, dz) : SeaBelow(dx, dy, dz));
}

// The box point a face shows at (u, v), from the face's first triangle: the
// table maps texture coordinates affinely onto the face's plane.
void FacePoint(int iFace, double u, double v, double (&p)[3])
{
    const SkyCorner* c = kSkyCorners[iFace];
    double q[3][3];
    for (int k = 0; k < 3; ++k)
    {
        q[k][0] = c[k].x ? kHigh[0] : kLow[0];
        q[k][1] = c[k].y ? kHigh[1] : kLow[1];
        q[k][2] = c[k].z ? kHigh[2] : kLow[2];
    }
    const double du1 = c[1].u - c[0].u, dv1 = c[1].v - c[0].v;
    const double du2 = c[2].u - c[0].u, dv2 = c[2].v - c[0].v;
    const double fDet = du1 * dv2 - dv1 * du2;
    const double a = ((u - c[0].u) * dv2 - (v - c[0].v) * du2) / fDet;
    const double b = (du1 * (v - c[0].v) - dv1 * (u - c[0].u)) / fDet;
    for (int k = 0; k < 3; ++k)
        p[k] = q[0][k] + a * (q[1][k] - q[0][k]) + b * (q[2][k] - q[0][k]);
}

bool WriteSkyFace(const std::string& szPath, int iFace)
{
    std::vector<Rgb> pixels(static_cast<std::size_t>(kFaceSize) * kFaceSize);
    for (int y = 0; y < kFaceSize; ++y)
    {
        for (int x = 0; x < kFaceSize; ++x)
        {
            double p[3];
            FacePoint(iFace, (x + 0.5) / kFaceSize, (y + 0.5) / kFaceSize, p);
            pixels[static_cast<std::size_t>(y) * kFaceSize + x] =
                SkyColour(p[0] - kEye[0], p[1] - kEye[1], p[2] - kEye[2]);
        }
    }
    return WriteJpeg(szPath.c_str(), kFaceSize, kFaceSize, pixels, kQuality);
}

// Tiles in both directions: every noise lattice wraps after whole periods of
// the image, and the warp that bends it is itself periodic. Stretched once
// over 60 units, the swell is about 10 units across and the ripple web 2 to 4.
bool WriteOcean(const std::string& szPath)
{
    std::vector<Rgb> pixels(static_cast<std::size_t>(kOceanSize) * kOceanSize);
    for (int y = 0; y < kOceanSize; ++y)
    {
        for (int x = 0; x < kOceanSize; ++x)
        {
            const double u = double(x) / kOceanSize, v = double(y) / kOceanSize;
            const double wx = Fbm(u * 4.0, v * 4.0, 3, 4, 29u) - 0.5;
            const double wy = Fbm(u * 4.0 + 7.0, v * 4.0 + 3.0, 3, 4, 31u) - 0.5;
            const double fSwell = Fbm(u * 6.0, v * 6.0, 4, 6, 11u);
            double fWeb = 0.0;
            for (int k = 0; k < 2; ++k)
            {
                const double fFreq = k == 0 ? 16.0 : 28.0;
                const double n = Fbm((u + 0.3 * wx) * fFreq, (v + 0.3 * wy) * fFreq, 3,
                                     static_cast<std::int64_t>(fFreq), 7u + 10u * k);
                fWeb += std::pow(1.0 - std::abs(2.0 * n - 1.0), k == 0 ? 7.0 : 10.0);
            }
            Colour c =
                Mix(Colour{10, 50, 84}, Colour{34, 104, 140}, SmoothStep(0.25, 0.75, fSwell));
            c = Mix(c, Colour{128, 192, 210}, Clamp01(fWeb) * 0.55);
            pixels[static_cast<std::size_t>(y) * kOceanSize + x] = ToRgb(c);
        }
    }
    return WriteJpeg(szPath.c_str(), kOceanSize, kOceanSize, pixels, kQuality);
}

} // namespace

bool WriteSeaAndSkyMedia(const char* szMediaDir)
{
    const std::filesystem::path dir(szMediaDir);
    std::error_code ec;
    std::filesystem::create_directories(dir / "ocean", ec);
    std::filesystem::create_directories(dir / "skybox", ec);
    bool bOk = WriteOcean((dir / "ocean" / "ocean.jpg").string());
    const char* szFaces[SKY_FACES] = {"front", "back", "right", "left", "bottom", "top"};
    for (int i = 0; i < SKY_FACES; ++i)
        bOk =
            WriteSkyFace((dir / "skybox" / (std::string(szFaces[i]) + ".jpg")).string(), i) && bOk;
    return bOk;
}
