// The texture loader: a program path, the backend's decoder, then a texture
// of the decoded size. Every backend decodes the file, so a missing or
// undecodable image fails the same way with or without GL.

#include <cstdio>
#include <new>

#include "platform/device/DeviceNative.h"
#include "platform/device/Objects.h"
#include "platform/render/RenderQueue.h"

// The device layer's half of the program's API: the layer's own names, and the
// layers it calls by theirs.
using namespace platform;
using namespace platform::device;

HRESULT D3DXCreateTextureFromFileA(IDirect3DDevice8* pDevice, LPCSTR szSrcFile,
                                   IDirect3DTexture8** ppTexture)
{
    if (ppTexture == nullptr)
        return D3DERR_INVALIDCALL;
    *ppTexture = nullptr;
    char szNative[4096];
    if (pDevice == nullptr || !PlatformNativePath(szSrcFile, szNative, sizeof szNative))
        return D3DERR_INVALIDCALL;

    native::Rgba image;
    char szWhy[512] = "";
    if (!native::DecodeImage(szNative, &image, szWhy, sizeof szWhy))
    {
        std::fprintf(stderr, "D3DXCreateTextureFromFileA: %s: %s\n", szNative, szWhy);
        return E_FAIL;
    }
    render::RenderQueue* pQueue = QueueOf(pDevice);
    if (pQueue != nullptr && (image.iWidth > render::MaxTextureSize(pQueue) ||
                              image.iHeight > render::MaxTextureSize(pQueue)))
    {
        std::fprintf(stderr,
                     "D3DXCreateTextureFromFileA: %s: %d x %d is larger than the device "
                     "takes\n",
                     szNative, image.iWidth, image.iHeight);
        native::FreeImage(image);
        return E_FAIL;
    }

    IDirect3DTexture8* pTexture = new (std::nothrow) IDirect3DTexture8();
    IDirect3DTexture8::State* pState = new (std::nothrow) IDirect3DTexture8::State();
    if (pTexture == nullptr || pState == nullptr)
    {
        delete pTexture;
        delete pState;
        native::FreeImage(image);
        return E_OUTOFMEMORY;
    }
    pState->pDevice = pDevice;
    pState->iWidth = image.iWidth;
    pState->iHeight = image.iHeight;
    if (pQueue != nullptr)
        pState->uGlName = render::CreateTexture(pQueue, image.pPixels, image.iWidth, image.iHeight);
    native::FreeImage(image);
    pTexture->pState = pState;
    pDevice->AddRef();
    CountObjectCreated();
    *ppTexture = pTexture;
    return S_OK;
}
