// Preloaded into a program by the frames-in-flight test: a fingerprint of
// every image the program puts into its window, so two runs can be compared
// frame by frame as the X server received them.
//
// Each put into the window (tools/ImagePuts.h) appends one line, "N WIDTHxHEIGHT
// HASH", to the file FRAME_HASHES names (FNV-1a over the red, green and blue
// bytes of the rectangle put). A program that puts nothing writes no file.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <mutex>

#include "tools/ImagePuts.h"

namespace
{

// The start of Xlib's XImage, by its ABI: no X header is needed.
struct ImageStart
{
    int iWidth, iHeight, iXOffset, iFormat;
    char* pData;
    int iByteOrder, iBitmapUnit, iBitmapBitOrder, iBitmapPad, iDepth;
    int iBytesPerLine, iBitsPerPixel;
};

std::mutex g_mutex;
FILE* g_pFile = nullptr;
long g_iPuts = 0;

void Note(const void* pImage, int iSrcX, int iSrcY, unsigned iWidth, unsigned iHeight)
{
    const auto* pStart = static_cast<const ImageStart*>(pImage);
    std::uint64_t uHash = 14695981039346656037ull;
    if (pStart->iBitsPerPixel == 32)
        for (unsigned y = 0; y < iHeight; ++y)
        {
            const auto* pRow = reinterpret_cast<const unsigned char*>(pStart->pData) +
                               static_cast<std::size_t>(iSrcY + static_cast<int>(y)) *
                                   static_cast<std::size_t>(pStart->iBytesPerLine) +
                               static_cast<std::size_t>(iSrcX) * 4;
            for (unsigned x = 0; x < iWidth; ++x)
                for (int i = 0; i < 3; ++i)
                    uHash = (uHash ^ pRow[4 * x + i]) * 1099511628211ull;
        }
    std::lock_guard lock(g_mutex);
    if (g_pFile == nullptr)
    {
        const char* szPath = std::getenv("FRAME_HASHES");
        if (szPath == nullptr || (g_pFile = std::fopen(szPath, "w")) == nullptr)
            return;
    }
    std::fprintf(g_pFile, "%ld %ux%u %016llx\n", ++g_iPuts, iWidth, iHeight,
                 static_cast<unsigned long long>(uHash));
    std::fflush(g_pFile);
}

} // namespace

void OnImagePut(unsigned long, const void* pImage, int iSrcX, int iSrcY, unsigned iWidth,
                unsigned iHeight, bool)
{
    Note(pImage, iSrcX, iSrcY, iWidth, iHeight);
}
