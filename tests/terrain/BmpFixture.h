#pragma once
// Height-map files built byte by byte, so that a test can state exactly what a
// file holds and then spoil one field of it.

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/TestFolder.h"

using Bytes = std::vector<std::uint8_t>;

// Offsets of the header fields the tests change.
enum BmpField : std::size_t
{
    kBfType = 0,
    kBiWidth = 18,
    kBiHeight = 22,
    kBiBitCount = 28,
    kBiCompression = 30,
    kBiSizeImage = 34,
    kPaletteStart = 54,
};

inline void Poke16(Bytes& b, std::size_t i, std::uint32_t v)
{
    b[i] = static_cast<std::uint8_t>(v);
    b[i + 1] = static_cast<std::uint8_t>(v >> 8);
}

inline void Poke32(Bytes& b, std::size_t i, std::uint32_t v)
{
    Poke16(b, i, v & 0xFFFF);
    Poke16(b, i + 2, v >> 16);
}

inline Bytes BmpHeaders(int iWidth, int iHeight, int iBits, std::uint32_t iSizeImage)
{
    Bytes b(54, 0);
    Poke16(b, kBfType, 0x4D42);
    Poke32(b, 10, 54 + (iBits == 8 ? 1024 : 0));
    Poke32(b, 14, 40);
    Poke32(b, kBiWidth, static_cast<std::uint32_t>(iWidth));
    Poke32(b, kBiHeight, static_cast<std::uint32_t>(iHeight));
    Poke16(b, 26, 1);
    Poke16(b, kBiBitCount, static_cast<std::uint32_t>(iBits));
    Poke32(b, kBiSizeImage, iSizeImage);
    return b;
}

// An 8-bit map with a greyscale palette (entry i stored as blue, green, red =
// i, i, i). samples[r × iWidth + c] is row r in file order (row 0 first), and
// each row is padded to a multiple of 4 bytes with iPadByte.
inline Bytes Bmp8(int iWidth, int iHeight, const Bytes& samples, std::uint8_t iPadByte = 0xEE)
{
    const int iStride = (iWidth + 3) & ~3;
    Bytes b = BmpHeaders(iWidth, iHeight, 8, static_cast<std::uint32_t>(iStride * iHeight));
    for (int i = 0; i < 256; ++i)
        b.insert(b.end(), {static_cast<std::uint8_t>(i), static_cast<std::uint8_t>(i),
                           static_cast<std::uint8_t>(i), 0});
    for (int r = 0; r < iHeight; ++r)
    {
        b.insert(b.end(), samples.begin() + r * iWidth, samples.begin() + (r + 1) * iWidth);
        b.insert(b.end(), static_cast<std::size_t>(iStride - iWidth), iPadByte);
    }
    return b;
}

inline Bytes Filled(int iCount, std::uint8_t iValue)
{
    return Bytes(static_cast<std::size_t>(iCount), iValue);
}

// A folder of its own for each fixture, removed at the end.
class TempFiles
{
  public:
    std::string Write(const std::string& szName, const Bytes& bytes) const
    {
        const std::string szPath = Path(szName);
        std::FILE* pFile = std::fopen(szPath.c_str(), "wb");
        if (pFile)
        {
            if (!bytes.empty())
                std::fwrite(bytes.data(), 1, bytes.size(), pFile);
            std::fclose(pFile);
        }
        return szPath;
    }

    std::string Path(const std::string& szName) const { return (dir / szName).string(); }

  private:
    TestFolder dir{"skerry-terrain"};
};
