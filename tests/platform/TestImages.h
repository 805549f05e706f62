/*
 * Writes small image files for tests and reads files back whole as bytes. WriteBmp builds the
 * complete file in memory before opening it, so a picture reaches the disk in one write.
 * WriteBytes and ReadBytes carry raw contents, which lets a test read a good picture, cut it short
 * and save the damaged copy.
 */
#pragma once
// Small image files written by the tests themselves.

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace testimages
{

// A 24-bit BMP of the given pixels (0xRRGGBB, top row first).
inline bool WriteBmp(const std::string& path, int iWidth, int iHeight,
                     const std::vector<std::uint32_t>& pixels)
{
    // Each row is padded to a multiple of four bytes: 5 pixels take 15 bytes and are stored as 16.
    int iRowBytes = (iWidth * 3 + 3) & ~3;
    std::uint32_t iDataSize = static_cast<std::uint32_t>(iRowBytes * iHeight);
    std::vector<unsigned char> bytes(54 + iDataSize, 0);
    auto Put32 = [&](std::size_t at, std::uint32_t v) {
        for (int i = 0; i < 4; ++i)
            bytes[at + i] = static_cast<unsigned char>(v >> (8 * i));
    };
    bytes[0] = 'B';
    bytes[1] = 'M';
    Put32(2, 54 + iDataSize);
    Put32(10, 54);
    Put32(14, 40);
    Put32(18, static_cast<std::uint32_t>(iWidth));
    Put32(22, static_cast<std::uint32_t>(iHeight));
    bytes[26] = 1;
    bytes[28] = 24;
    Put32(34, iDataSize);
    // Rows are stored bottom row first.
    for (int y = 0; y < iHeight; ++y)
        for (int x = 0; x < iWidth; ++x)
        {
            // The caller must supply iWidth * iHeight pixels, as the size is not checked.
            std::uint32_t rgb = pixels[static_cast<std::size_t>((iHeight - 1 - y) * iWidth + x)];
            std::size_t at = 54 + static_cast<std::size_t>(y * iRowBytes + x * 3);
            bytes[at] = static_cast<unsigned char>(rgb);
            bytes[at + 1] = static_cast<unsigned char>(rgb >> 8);
            bytes[at + 2] = static_cast<unsigned char>(rgb >> 16);
        }
    std::FILE* pFile = std::fopen(path.c_str(), "wb");
    if (pFile == nullptr)
        return false;
    bool bOk = std::fwrite(bytes.data(), 1, bytes.size(), pFile) == bytes.size();
    // fclose comes first so that the file is closed even after a short write.
    return std::fclose(pFile) == 0 && bOk;
}

inline bool WriteBytes(const std::string& path, const std::vector<unsigned char>& bytes)
{
    std::FILE* pFile = std::fopen(path.c_str(), "wb");
    if (pFile == nullptr)
        return false;
    bool bOk = bytes.empty() || std::fwrite(bytes.data(), 1, bytes.size(), pFile) == bytes.size();
    return std::fclose(pFile) == 0 && bOk;
}

// A file that cannot be opened gives the same empty result as an empty one.
inline std::vector<unsigned char> ReadBytes(const std::string& path)
{
    std::vector<unsigned char> bytes;
    std::FILE* pFile = std::fopen(path.c_str(), "rb");
    if (pFile == nullptr)
        return bytes;
    // An int keeps the byte 0xFF distinct from EOF.
    int c;
    while ((c = std::fgetc(pFile)) != EOF)
        bytes.push_back(static_cast<unsigned char>(c));
    std::fclose(pFile);
    return bytes;
}

} // namespace testimages
