#pragma once
// The program's icons come from its own frame: a square of the back buffer,
// scaled down to each size of the icon theme (capture writes them as PNG
// files with the platform's writer).

#include <cstdint>
#include <string>
#include <vector>

// 0xAARRGGBB pixels, top row first.
struct Image
{
    int nWidth = 0, nHeight = 0;
    std::vector<std::uint32_t> pixels;
};

// The square of side iSize at (x, y), or an empty image when it does not lie
// inside the source.
Image CropSquare(const Image& source, int x, int y, int iSize);

// Each output pixel is the mean of the source area it covers, partial pixels
// weighted by how much of them it covers; each channel is averaged apart.
Image ScaleArea(const Image& source, int nWidth, int nHeight);
