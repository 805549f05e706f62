/*
 * Loads a bitmap by reading forward through the headers and, at 8 bits, the palette, then seeking
 * back from the file's end for the pixels. ReadBitmapFile owns the file handle and clears the
 * record before and after a failed attempt, while ReadOpenFile decides from the bit depth which
 * parts are read. bfOffBits is decoded but plays no part in finding the pixels. A successful read
 * can hand the caller a heap buffer, which FreeBitmapPixels releases.
 */
#include "terrain/BitmapFile.h"

#include <cstdint>
#include <cstring>
#include <new>

namespace
{

constexpr long kFileHeaderBytes = 14;
constexpr long kInfoHeaderBytes = 40;
// 14 + 40 = 54 bytes as stored. The structs are not read directly, since alignment padding can
// make them larger than their stored form.
constexpr long kHeaderBytes = kFileHeaderBytes + kInfoHeaderBytes;

WORD Get16(const BYTE* p)
{
    return static_cast<WORD>(p[0] | (p[1] << 8));
}

DWORD Get32(const BYTE* p)
{
    // Widened before shifting: a top byte of 0x80 or more shifted by 24 as an int would reach the
    // sign bit.
    return static_cast<DWORD>(p[0]) | (static_cast<DWORD>(p[1]) << 8) |
           (static_cast<DWORD>(p[2]) << 16) | (static_cast<DWORD>(p[3]) << 24);
}

void DecodeHeaders(const BYTE* p, BITMAPFILEHEADER* pFile, BITMAPINFOHEADER* pInfo)
{
    pFile->bfType = Get16(p + 0);
    pFile->bfSize = Get32(p + 2);
    pFile->bfReserved1 = Get16(p + 6);
    pFile->bfReserved2 = Get16(p + 8);
    pFile->bfOffBits = Get32(p + 10);
    // From here the offsets count from the start of the info header.
    p += kFileHeaderBytes;
    pInfo->biSize = Get32(p + 0);
    pInfo->biWidth = static_cast<LONG>(Get32(p + 4));
    pInfo->biHeight = static_cast<LONG>(Get32(p + 8));
    pInfo->biPlanes = Get16(p + 12);
    pInfo->biBitCount = Get16(p + 14);
    pInfo->biCompression = Get32(p + 16);
    pInfo->biSizeImage = Get32(p + 20);
    pInfo->biXPelsPerMeter = static_cast<LONG>(Get32(p + 24));
    pInfo->biYPelsPerMeter = static_cast<LONG>(Get32(p + 28));
    pInfo->biClrUsed = Get32(p + 32);
    pInfo->biClrImportant = Get32(p + 36);
}

// Always 256 entries, whatever biClrUsed says. A file too short to hold them
// all leaves the rest zero: nothing is read past its end.
void ReadPalette(std::FILE* pFile, PALETTEENTRY (&palette)[256])
{
    BYTE stored[256 * 4] = {};
    const std::size_t iRead = std::fread(stored, 1, sizeof(stored), pFile);
    (void)iRead;
    for (int i = 0; i < 256; ++i)
    {
        // Stored entries run blue, green, red, then a fourth byte that is dropped in favour of the
        // flag.
        palette[i].peRed = stored[4 * i + 2];
        palette[i].peGreen = stored[4 * i + 1];
        palette[i].peBlue = stored[4 * i + 0];
        palette[i].peFlags = PC_NOCOLLAPSE;
    }
}

// Leaves the file position at the end, so a caller must seek before reading again. A failure gives
// -1, which ReadPixels rejects as shorter than the headers.
long FileLength(std::FILE* pFile)
{
    if (std::fseek(pFile, 0, SEEK_END) != 0)
        return -1;
    return std::ftell(pFile);
}

// The pixels are the last biSizeImage bytes of the file. They must lie wholly
// after the headers, so a size that claims more than the file holds (or wraps)
// reads nothing.
BYTE* ReadPixels(std::FILE* pFile, DWORD iSizeImage)
{
    const long iLength = FileLength(pFile);
    // The length test comes before the subtraction, which therefore cannot go negative and turn
    // huge when cast. A 60-byte file allows at most 6 pixel bytes.
    if (iSizeImage == 0 || iLength < kHeaderBytes ||
        static_cast<std::uint64_t>(iSizeImage) > static_cast<std::uint64_t>(iLength - kHeaderBytes))
        return nullptr;
    if (std::fseek(pFile, -static_cast<long>(iSizeImage), SEEK_END) != 0)
        return nullptr;
    BYTE* pPixels = new (std::nothrow) BYTE[iSizeImage];
    if (pPixels && std::fread(pPixels, 1, iSizeImage, pFile) != iSizeImage)
    {
        delete[] pPixels;
        return nullptr;
    }
    return pPixels;
}

bool ReadOpenFile(std::FILE* pFile, BitmapFile* pBitmap)
{
    BYTE headers[kHeaderBytes];
    if (std::fread(headers, 1, sizeof(headers), pFile) != sizeof(headers))
        return false;
    DecodeHeaders(headers, &pBitmap->fileHeader, &pBitmap->infoHeader);
    const WORD iBits = pBitmap->infoHeader.biBitCount;
    // The palette is read from the current position, directly behind the 54 header bytes, so this
    // must precede the seek in ReadPixels.
    if (iBits == 8)
        ReadPalette(pFile, pBitmap->palette);
    if (iBits != 8 && iBits != 16)
        return true;
    pBitmap->pPixels = ReadPixels(pFile, pBitmap->infoHeader.biSizeImage);
    return pBitmap->pPixels != nullptr;
}

} // namespace

bool ReadBitmapFile(BitmapFile* pBitmap, LPCSTR szPath)
{
    // Overwrites pPixels without freeing it, so a record being reused needs FreeBitmapPixels
    // first.
    std::memset(pBitmap, 0, sizeof(*pBitmap));
    std::FILE* pFile = PlatformFopen(szPath, "rb");
    if (!pFile)
        return false;
    const bool bRead = ReadOpenFile(pFile, pBitmap);
    std::fclose(pFile);
    // Every failing path has left pPixels null, so this wipe loses no buffer.
    if (!bRead)
        std::memset(pBitmap, 0, sizeof(*pBitmap));
    return bRead;
}

void FreeBitmapPixels(BitmapFile* pBitmap)
{
    // Deleting null does nothing, so a repeated call or a record without pixels is fine; headers
    // and palette stay readable.
    delete[] pBitmap->pPixels;
    pBitmap->pPixels = nullptr;
}
