#pragma once
// Writers for the image files the program loads. Pixels are given top row first.

#include <cstdint>
#include <vector>

struct Rgb
{
    std::uint8_t r, g, b;
};

// An 8-bit palettized BMP: 256 palette entries, one index byte per pixel,
// stored bottom-up with each row padded to a multiple of 4 bytes.
bool WriteBmp8(const char* szPath, int iWidth, int iHeight,
               const std::vector<std::uint8_t>& indices, const Rgb (&palette)[256]);
// A 24-bit BMP, bottom-up, rows padded to a multiple of 4 bytes.
bool WriteBmp24(const char* szPath, int iWidth, int iHeight, const std::vector<Rgb>& pixels);
// A baseline JPEG. Quality 1..100.
bool WriteJpeg(const char* szPath, int iWidth, int iHeight, const std::vector<Rgb>& pixels,
               int iQuality);

// Entry points of the two media families; each writes below szMediaDir.
bool WriteLandMedia(const char* szMediaDir);
bool WriteSeaAndSkyMedia(const char* szMediaDir);
