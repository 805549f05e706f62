// The texture loader over SDL2_image. Every backend decodes the file, so a
// missing or undecodable image fails the same way with or without GL.

#include <SDL.h>
#include <SDL_image.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <new>

#include "platform/Files.h"
#include "platform/RenderQueue.h"

namespace
{

// Past this a texture is refused before decoding: a header of a few bytes can
// claim 60000 x 60000, which would take seconds and gigabytes to decode.
constexpr int kMaxSide = 8192;

struct ImageFormat
{
    const char* szName;
    int (*pfnIs)(SDL_RWops*);
    SDL_Surface* (*pfnLoad)(SDL_RWops*);
    bool (*pfnSize)(SDL_RWops*, int*, int*);
};

bool ReadAt(SDL_RWops* pFile, Sint64 iOffset, void* pOut, size_t nBytes)
{
    return SDL_RWseek(pFile, iOffset, RW_SEEK_SET) == iOffset &&
           SDL_RWread(pFile, pOut, 1, nBytes) == nBytes;
}

// Header fields, widened so that no stored value overflows on the way.
std::int64_t Little(const Uint8* p, int nBytes)
{
    Uint32 v = 0;
    for (int i = nBytes - 1; i >= 0; --i)
        v = (v << 8) | p[i];
    return nBytes == 2 ? static_cast<std::int64_t>(v)
                       : static_cast<std::int64_t>(static_cast<Sint32>(v));
}

std::int64_t Big(const Uint8* p, int nBytes)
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

bool SizeOfBmp(SDL_RWops* pFile, int* pWidth, int* pHeight)
{
    Uint8 head[26];
    if (!ReadAt(pFile, 0, head, sizeof head))
        return false;
    // The old 12-byte core header has 16-bit sizes; every later one 32-bit,
    // with a negative height for rows stored top-down.
    const bool bCore = Little(head + 14, 4) == 12;
    const std::int64_t iHeight = bCore ? Little(head + 20, 2) : Little(head + 22, 4);
    *pWidth = Side(bCore ? Little(head + 18, 2) : Little(head + 18, 4));
    *pHeight = Side(iHeight < 0 ? -iHeight : iHeight);
    return true;
}

bool SizeOfPng(SDL_RWops* pFile, int* pWidth, int* pHeight)
{
    Uint8 ihdr[8];
    if (!ReadAt(pFile, 16, ihdr, sizeof ihdr)) // signature, chunk length and type first
        return false;
    *pWidth = Side(Big(ihdr, 4));
    *pHeight = Side(Big(ihdr + 4, 4));
    return true;
}

// The first frame header (SOFn) gives the size; the segments before it are
// skipped by their lengths.
bool SizeOfJpeg(SDL_RWops* pFile, int* pWidth, int* pHeight)
{
    Sint64 iAt = 2; // after the start-of-image marker
    for (int iSegments = 0; iSegments < 1024; ++iSegments)
    {
        Uint8 marker[4];
        if (!ReadAt(pFile, iAt, marker, sizeof marker) || marker[0] != 0xFF)
            return false;
        const Uint8 code = marker[1];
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
            Uint8 frame[5];
            if (!ReadAt(pFile, iAt + 4, frame, sizeof frame))
                return false;
            *pHeight = Side(Big(frame + 1, 2));
            *pWidth = Side(Big(frame + 3, 2));
            return true;
        }
        iAt += 2 + Big(marker + 2, 2);
    }
    return false;
}

const ImageFormat kFormats[] = {
    {"JPEG", IMG_isJPG, IMG_LoadJPG_RW, SizeOfJpeg},
    {"PNG", IMG_isPNG, IMG_LoadPNG_RW, SizeOfPng},
    {"BMP", IMG_isBMP, IMG_LoadBMP_RW, SizeOfBmp},
};

// Only the formats the loader promises are decoded, whatever the file's name
// says: a JPEG named .bmp loads, and no other decoder of the image library
// ever sees the user's bytes. Decoded as bytes R, G, B, A, top row first: GL's
// first row is v = 0, which is the image's top as the program expects.
SDL_Surface* DecodeRgba(const char* szNativePath)
{
    const char* szCause = nullptr;
    std::FILE* pStream = platform::OpenRegularFile(szNativePath, "rb", &szCause);
    if (pStream == nullptr)
    {
        SDL_SetError("%s", szCause);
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
    int iWidth = 0, iHeight = 0;
    SDL_Surface* pDecoded = nullptr;
    if (pFormat == nullptr)
        SDL_SetError("not a JPEG, PNG or BMP image");
    else if (!pFormat->pfnSize(pFile, &iWidth, &iHeight))
        SDL_SetError("a %s image whose header is cut short", pFormat->szName);
    else if (iWidth <= 0 || iHeight <= 0 || iWidth > kMaxSide || iHeight > kMaxSide)
        SDL_SetError("a %s image of %d x %d; the loader takes 1 to %d pixels on a side",
                     pFormat->szName, iWidth, iHeight, kMaxSide);
    else if (SDL_RWseek(pFile, 0, RW_SEEK_SET) == 0)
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
    RenderQueue* pQueue = QueueOf(pDevice);
    if (pQueue != nullptr &&
        (pImage->w > queue::MaxTextureSize(pQueue) || pImage->h > queue::MaxTextureSize(pQueue)))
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
    if (pQueue != nullptr)
        pState->uGlName = queue::CreateTexture(pQueue, static_cast<const BYTE*>(pImage->pixels),
                                               pImage->w, pImage->h);
    SDL_FreeSurface(pImage);
    pTexture->pState = pState;
    pDevice->AddRef();
    platform::CountObjectCreated();
    *ppTexture = pTexture;
    return S_OK;
}
