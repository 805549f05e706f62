#pragma once
// A reader for Windows BMP files: both headers as stored, the 256-entry palette
// in red, green, blue order, and the pixel bytes exactly as the file lays them
// out (rows in file order, each padded to a multiple of 4 bytes).

#include "platform/api/Win32.h"

// Our own declarations of the stored records; every field little-endian in the file.
struct BITMAPFILEHEADER
{
    WORD bfType;
    DWORD bfSize;
    WORD bfReserved1;
    WORD bfReserved2;
    DWORD bfOffBits;
};

struct BITMAPINFOHEADER
{
    DWORD biSize;
    LONG biWidth;
    LONG biHeight;
    WORD biPlanes;
    WORD biBitCount;
    DWORD biCompression;
    DWORD biSizeImage;
    LONG biXPelsPerMeter;
    LONG biYPelsPerMeter;
    DWORD biClrUsed;
    DWORD biClrImportant;
};

struct PALETTEENTRY
{
    BYTE peRed;
    BYTE peGreen;
    BYTE peBlue;
    BYTE peFlags;
};

inline constexpr WORD BMP_SIGNATURE = 0x4D42; // "BM"
inline constexpr DWORD BI_RGB = 0;
inline constexpr BYTE PC_NOCOLLAPSE = 0x04;

struct BitmapFile
{
    BITMAPFILEHEADER fileHeader;
    BITMAPINFOHEADER infoHeader;
    PALETTEENTRY palette[256];
    // The last biSizeImage bytes of the file for 8 and 16 bits per pixel, else
    // null. Owned by the caller once read: FreeBitmapPixels gives it back.
    BYTE* pPixels;
};

// Fills the record from the file at szPath (a program path, see PlatformFopen).
// False, with the record all zero and nothing to free, when the file cannot be
// opened, is shorter than the two headers, or, at 8 or 16 bits per pixel, has a
// biSizeImage of 0 or larger than the file holds after the headers. Otherwise
// true; at other depths pPixels stays null.
bool ReadBitmapFile(BitmapFile* pBitmap, LPCSTR szPath);
void FreeBitmapPixels(BitmapFile* pBitmap);
