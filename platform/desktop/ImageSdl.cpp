// The desktop's image decoder over SDL2_image (see DeviceNative.h).

#include <SDL.h>
#include <SDL_image.h>

#include <cstdio>

#include "platform/device/DeviceNative.h"
#include "platform/os/Files.h"

// The names of the layers it implements and calls.
using namespace platform;

namespace
{

struct ImageFormat
{
    const char* szName;
    int (*pfnIs)(SDL_RWops*);
    SDL_Surface* (*pfnLoad)(SDL_RWops*);
    bool (*pfnSize)(const device::image::Reader&, int*, int*);
};

// A short read counts as failure, and the file position is left moved.
bool ReadAt(void* pFile, std::int64_t iOffset, void* pOut, std::size_t nBytes)
{
    SDL_RWops* pRw = static_cast<SDL_RWops*>(pFile);
    return SDL_RWseek(pRw, iOffset, RW_SEEK_SET) == iOffset &&
           SDL_RWread(pRw, pOut, 1, nBytes) == nBytes;
}

const ImageFormat kFormats[] = {
    {"JPEG", IMG_isJPG, IMG_LoadJPG_RW, device::image::SizeOfJpeg},
    {"PNG", IMG_isPNG, IMG_LoadPNG_RW, device::image::SizeOfPng},
    {"BMP", IMG_isBMP, IMG_LoadBMP_RW, device::image::SizeOfBmp},
};

// Only the formats the loader promises are decoded, whatever the file's name
// says: a JPEG named .bmp loads, and no other decoder of the image library
// ever sees the user's bytes.
SDL_Surface* DecodeRgba(const char* szNativePath, char* szWhy, std::size_t nWhy)
{
    szWhy[0] = '\0';
    const char* szCause = nullptr;
    std::FILE* pStream = os::OpenRegularFile(szNativePath, "rb", &szCause);
    if (pStream == nullptr)
    {
        std::snprintf(szWhy, nWhy, "%s", szCause);
        return nullptr;
    }
    SDL_RWops* pFile = SDL_RWFromFP(pStream, SDL_TRUE);
    if (pFile == nullptr)
    {
        std::fclose(pStream);
        return nullptr;
    }
    const ImageFormat* pFormat = nullptr;
    for (const ImageFormat& format : kFormats)
        if (pFormat == nullptr && format.pfnIs(pFile))
            pFormat = &format;
    const device::image::Reader reader{pFile, ReadAt};
    SDL_Surface* pDecoded = nullptr;
    if (pFormat == nullptr)
        std::snprintf(szWhy, nWhy, "not a JPEG, PNG or BMP image");
    else if (device::image::CheckSize(pFormat->szName, pFormat->pfnSize, reader, szWhy, nWhy) &&
             SDL_RWseek(pFile, 0, RW_SEEK_SET) == 0)
        pDecoded = pFormat->pfnLoad(pFile);
    SDL_RWclose(pFile);
    if (pDecoded == nullptr)
        return nullptr;
    SDL_Surface* pRgba = SDL_ConvertSurfaceFormat(pDecoded, SDL_PIXELFORMAT_ABGR8888, 0);
    SDL_FreeSurface(pDecoded);
    if (pRgba != nullptr && (pRgba->w <= 0 || pRgba->h <= 0 || pRgba->pitch != pRgba->w * 4))
    {
        SDL_FreeSurface(pRgba);
        return nullptr;
    }
    return pRgba;
}

} // namespace

namespace platform::device::native
{

bool DecodeImage(const char* szNativePath, Rgba* pImage, char* szWhy, std::size_t nWhy)
{
    SDL_Surface* pSurface = DecodeRgba(szNativePath, szWhy, nWhy);
    if (pSurface == nullptr)
    {
        // What SDL said, unless the loader itself refused the file.
        if (szWhy[0] == '\0')
            std::snprintf(szWhy, nWhy, "%s", IMG_GetError());
        return false;
    }
    pImage->pPixels = static_cast<const BYTE*>(pSurface->pixels);
    pImage->iWidth = pSurface->w;
    pImage->iHeight = pSurface->h;
    pImage->pOwner = pSurface;
    return true;
}

void FreeImage(Rgba& image)
{
    SDL_FreeSurface(static_cast<SDL_Surface*>(image.pOwner));
    image = Rgba{};
}

} // namespace platform::device::native
