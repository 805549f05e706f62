// The desktop's pixel seams: the PNG writer the capture tool and the render
// tests save frames with, and what the device's window shows, taken from the
// X server.

// Ours first: Xlib's macros (None, Bool, Status) must not reach them.
#include "platform/desktop/NativeSurface.h"
#include "platform/render/RenderQueue.h"
#include "platform/seams/TestSeams.h"

#include <SDL.h>
#include <SDL_image.h>
#include <SDL_syswm.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <vector>

// The names of the layers it implements and calls.
using namespace platform;

namespace
{

bool SavePng(const DWORD* pPixels, int iWidth, int iHeight, const char* szPath)
{
    SDL_Surface* pSurface = SDL_CreateRGBSurfaceWithFormatFrom(
        const_cast<DWORD*>(pPixels), iWidth, iHeight, 32, iWidth * 4, SDL_PIXELFORMAT_ARGB8888);
    if (pSurface == nullptr)
        return false;
    bool bOk = IMG_SavePNG(pSurface, szPath) == 0;
    SDL_FreeSurface(pSurface);
    return bOk;
}

// What the newest device's window shows, from the X server.
bool GrabWindow(std::vector<DWORD>& pixels, int* pWidth, int* pHeight)
{
    render::RenderQueue* pQueue = render::Newest();
    if (pQueue == nullptr)
        return false;
    // The swap waits until the server has taken the frame, so once the
    // render thread is idle the window shows the last frame presented.
    render::Finish(pQueue);
    const NativeSurface* pSurface = render::SurfaceOf(pQueue);
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (pSurface == nullptr || !SDL_GetWindowWMInfo(pSurface->pWindow, &info) ||
        info.subsystem != SDL_SYSWM_X11)
        return false;
    Display* pDisplay = info.info.x11.display;
    XWindowAttributes attributes;
    if (!XGetWindowAttributes(pDisplay, info.info.x11.window, &attributes))
        return false;
    const int iWidth = attributes.width, iHeight = attributes.height;
    XImage* pImage = XGetImage(pDisplay, info.info.x11.window, 0, 0, static_cast<unsigned>(iWidth),
                               static_cast<unsigned>(iHeight), AllPlanes, ZPixmap);
    if (pImage == nullptr)
        return false;
    // A 24-bit TrueColor window: each pixel's low three bytes are red, green
    // and blue, as in the back buffer's 0xAARRGGBB, and the window is opaque.
    const bool bRgb =
        pImage->red_mask == 0xFF0000 && pImage->green_mask == 0xFF00 && pImage->blue_mask == 0xFF;
    pixels.assign(static_cast<std::size_t>(iWidth) * static_cast<std::size_t>(iHeight), 0);
    for (int y = 0; y < iHeight && bRgb; ++y)
        for (int x = 0; x < iWidth; ++x)
            pixels[static_cast<std::size_t>(y) * iWidth + x] =
                0xFF000000u | (static_cast<DWORD>(XGetPixel(pImage, x, y)) & 0xFFFFFFu);
    XDestroyImage(pImage);
    *pWidth = iWidth;
    *pHeight = iHeight;
    return bRgb;
}

} // namespace

namespace platform::seams
{

bool SavePixelsPng(const DWORD* pPixels, int iWidth, int iHeight, const char* szPath)
{
    return pPixels != nullptr && szPath != nullptr && iWidth > 0 && iHeight > 0 &&
           SavePng(pPixels, iWidth, iHeight, szPath);
}

bool SaveBackBufferPng(const char* szPath)
{
    int iWidth = 0, iHeight = 0;
    if (szPath == nullptr || !BackBufferSize(&iWidth, &iHeight))
        return false;
    std::vector<DWORD> pixels(static_cast<std::size_t>(iWidth) * static_cast<std::size_t>(iHeight));
    return ReadBackBuffer(pixels.data(), iWidth, iHeight) &&
           SavePng(pixels.data(), iWidth, iHeight, szPath);
}

bool ReadWindow(DWORD* pPixels, int nWidth, int nHeight)
{
    std::vector<DWORD> pixels;
    int iWidth = 0, iHeight = 0;
    if (pPixels == nullptr || !GrabWindow(pixels, &iWidth, &iHeight) || iWidth != nWidth ||
        iHeight != nHeight)
        return false;
    std::copy(pixels.begin(), pixels.end(), pPixels);
    return true;
}

bool SaveWindowPng(const char* szPath)
{
    std::vector<DWORD> pixels;
    int iWidth = 0, iHeight = 0;
    return szPath != nullptr && GrabWindow(pixels, &iWidth, &iHeight) &&
           SavePng(pixels.data(), iWidth, iHeight, szPath);
}

int WindowDepthBits()
{
    render::RenderQueue* pQueue = render::Newest();
    return pQueue != nullptr ? render::WindowDepthBits(pQueue) : 0;
}

} // namespace platform::seams
