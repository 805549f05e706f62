// The PNG writer the capture tool and the render tests save frames with.

#include <SDL.h>
#include <SDL_image.h>

#include <vector>

#include "platform/TestSeams.h"

namespace seams
{

bool SaveBackBufferPng(const char* szPath)
{
    int iWidth = 0, iHeight = 0;
    if (szPath == nullptr || !BackBufferSize(&iWidth, &iHeight))
        return false;
    std::vector<DWORD> pixels(static_cast<std::size_t>(iWidth) * static_cast<std::size_t>(iHeight));
    if (!ReadBackBuffer(pixels.data(), iWidth, iHeight))
        return false;
    SDL_Surface* pSurface = SDL_CreateRGBSurfaceWithFormatFrom(
        pixels.data(), iWidth, iHeight, 32, iWidth * 4, SDL_PIXELFORMAT_ARGB8888);
    if (pSurface == nullptr)
        return false;
    bool bOk = IMG_SavePNG(pSurface, szPath) == 0;
    SDL_FreeSurface(pSurface);
    return bOk;
}

} // namespace seams
