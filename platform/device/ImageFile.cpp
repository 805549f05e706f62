// Image headers read before decoding, so that a size the loader refuses never
// reaches a decoder.

#include "platform/device/DeviceNative.h"

#include <algorithm>
#include <cstdio>
#include <limits>

namespace
{

// Header fields, widened so that no stored value overflows on the way.
std::int64_t Little(const BYTE* p, int nBytes)
{
    std::uint32_t v = 0;
    for (int i = nBytes - 1; i >= 0; --i)
        v = (v << 8) | p[i];
    return nBytes == 2 ? static_cast<std::int64_t>(v)
                       : static_cast<std::int64_t>(static_cast<std::int32_t>(v));
}

std::int64_t Big(const BYTE* p, int nBytes)
{
    std::int64_t v = 0;
    for (int i = 0; i < nBytes; ++i)
        v = (v << 8) | p[i];
    return v;
}

int Side(std::int64_t iStored)
{
    return static_cast<int>(std::min<std::int64_t>(iStored, std::numeric_limits<int>::max()));
}

bool ReadAt(const platform::device::image::Reader& file, std::int64_t iOffset, void* pOut,
            std::size_t nBytes)
{
    return file.pfnReadAt(file.pFile, iOffset, pOut, nBytes);
}

} // namespace

namespace platform::device::image
{

bool SizeOfBmp(const Reader& file, int* pWidth, int* pHeight)
{
    BYTE head[26];
    if (!ReadAt(file, 0, head, sizeof head))
        return false;
    // The old 12-byte core header has 16-bit sizes; every later one 32-bit,
    // with a negative height for rows stored top-down.
    const bool bCore = Little(head + 14, 4) == 12;
    const std::int64_t iHeight = bCore ? Little(head + 20, 2) : Little(head + 22, 4);
    *pWidth = Side(bCore ? Little(head + 18, 2) : Little(head + 18, 4));
    *pHeight = Side(iHeight < 0 ? -iHeight : iHeight);
    return true;
}

bool SizeOfPng(const Reader& file, int* pWidth, int* pHeight)
{
    BYTE ihdr[8];
    if (!ReadAt(file, 16, ihdr, sizeof ihdr)) // signature, chunk length and type first
        return false;
    *pWidth = Side(Big(ihdr, 4));
    *pHeight = Side(Big(ihdr + 4, 4));
    return true;
}

// The first frame header (SOFn) gives the size; the segments before it are
// skipped by their lengths.
bool SizeOfJpeg(const Reader& file, int* pWidth, int* pHeight)
{
    std::int64_t iAt = 2; // after the start-of-image marker
    for (int iSegments = 0; iSegments < 1024; ++iSegments)
    {
        BYTE marker[4];
        if (!ReadAt(file, iAt, marker, sizeof marker) || marker[0] != 0xFF)
            return false;
        const BYTE code = marker[1];
        if (code == 0xFF) // fill byte
        {
            ++iAt;
            continue;
        }
        if (code == 0x01 || (code >= 0xD0 && code <= 0xD7)) // no length follows
        {
            iAt += 2;
            continue;
        }
        if (code == 0xD9 || code == 0xDA) // end of image, or scan data before any frame
            return false;
        const bool bFrame =
            code >= 0xC0 && code <= 0xCF && code != 0xC4 && code != 0xC8 && code != 0xCC;
        if (bFrame)
        {
            BYTE frame[5];
            if (!ReadAt(file, iAt + 4, frame, sizeof frame))
                return false;
            *pHeight = Side(Big(frame + 1, 2));
            *pWidth = Side(Big(frame + 3, 2));
            return true;
        }
        iAt += 2 + Big(marker + 2, 2);
    }
    return false;
}

bool CheckSize(const char* szFormat, bool (*pfnSize)(const Reader&, int*, int*), const Reader& file,
               char* szWhy, std::size_t nWhy)
{
    int iWidth = 0, iHeight = 0;
    if (!pfnSize(file, &iWidth, &iHeight))
    {
        std::snprintf(szWhy, nWhy, "a %s image whose header is cut short", szFormat);
        return false;
    }
    if (iWidth <= 0 || iHeight <= 0 || iWidth > kMaxSide || iHeight > kMaxSide)
    {
        std::snprintf(szWhy, nWhy,
                      "a %s image of %d x %d; the loader takes 1 to %d pixels on a side", szFormat,
                      iWidth, iHeight, kMaxSide);
        return false;
    }
    return true;
}

} // namespace platform::device::image
