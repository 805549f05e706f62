// The texture loader over SDL2_image. Every backend decodes the file, so a
// missing or undecodable image fails the same way with or without GL.

#include <SDL.h>
#include <SDL_image.h>

#include <cstdio>
#include <new>

#include "platform/Internal.h"

namespace
{

// Decoded as bytes R, G, B, A, top row first: GL's first row is v = 0, which
// is the image's top as the program expects.
SDL_Surface* DecodeRgba(const char* szNativePath)
{
    SDL_Surface* pDecoded = IMG_Load(szNativePath);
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

HRESULT D3DXCreateTextureFromFileA(IDirect3DDevice8* pDevice, LPCSTR szSrcFile,
                                   IDirect3DTexture8** ppTexture)
{
    if (ppTexture == nullptr)
        return D3DERR_INVALIDCALL;
    *ppTexture = nullptr;
    char szNative[4096];
    if (pDevice == nullptr || !PlatformNativePath(szSrcFile, szNative, sizeof szNative))
        return D3DERR_INVALIDCALL;

    SDL_Surface* pImage = DecodeRgba(szNative);
    if (pImage == nullptr)
    {
        std::fprintf(stderr, "D3DXCreateTextureFromFileA: %s: %s\n", szNative, IMG_GetError());
        return E_FAIL;
    }
    GlDevice* pGl = GlOf(pDevice);
    if (pGl != nullptr &&
        (pImage->w > gl::MaxTextureSize(pGl) || pImage->h > gl::MaxTextureSize(pGl)))
    {
        std::fprintf(stderr,
                     "D3DXCreateTextureFromFileA: %s: %d x %d is larger than the device "
                     "takes\n",
                     szNative, pImage->w, pImage->h);
        SDL_FreeSurface(pImage);
        return E_FAIL;
    }

    IDirect3DTexture8* pTexture = new (std::nothrow) IDirect3DTexture8();
    IDirect3DTexture8::State* pState = new (std::nothrow) IDirect3DTexture8::State();
    if (pTexture == nullptr || pState == nullptr)
    {
        delete pTexture;
        delete pState;
        SDL_FreeSurface(pImage);
        return E_OUTOFMEMORY;
    }
    pState->pDevice = pDevice;
    pState->iWidth = pImage->w;
    pState->iHeight = pImage->h;
    if (pGl != nullptr)
        pState->uGlName =
            gl::CreateTexture(pGl, static_cast<const BYTE*>(pImage->pixels), pImage->w, pImage->h);
    SDL_FreeSurface(pImage);
    pTexture->pState = pState;
    pDevice->AddRef();
    platform::CountObjectCreated();
    *ppTexture = pTexture;
    return S_OK;
}
