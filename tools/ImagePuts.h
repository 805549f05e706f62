#pragma once
// The two calls through which Mesa's software GLX path shows a swap: one image
// put into the window, XShmPutImage where the server shares memory with the
// client (Xvfb does), XPutImage where it cannot. A module preloaded into a
// program includes this in exactly one source file and defines OnImagePut,
// which runs after each put has been handed on to Xlib.
//
// Xlib's and MIT-SHM's declarations, by their ABI: Display*, GC and XImage*
// are pointers, Drawable an XID, Bool an int. No X header is needed.

#include <dlfcn.h>

// pImage is the XImage put, its rectangle (iSrcX, iSrcY, iWidth × iHeight) the
// part that went to the drawable; bShared: through XShmPutImage.
void OnImagePut(unsigned long drawable, const void* pImage, int iSrcX, int iSrcY, unsigned iWidth,
                unsigned iHeight, bool bShared);

template <typename F> F NextImagePut(const char* szName)
{
    return reinterpret_cast<F>(dlsym(RTLD_NEXT, szName));
}

extern "C"
{

    int XShmPutImage(void* pDisplay, unsigned long drawable, void* gc, void* pImage, int iSrcX,
                     int iSrcY, int iDstX, int iDstY, unsigned iWidth, unsigned iHeight,
                     int bSendEvent)
    {
        static const auto next =
            NextImagePut<int (*)(void*, unsigned long, void*, void*, int, int, int, int, unsigned,
                                 unsigned, int)>("XShmPutImage");
        const int iResult = next(pDisplay, drawable, gc, pImage, iSrcX, iSrcY, iDstX, iDstY, iWidth,
                                 iHeight, bSendEvent);
        OnImagePut(drawable, pImage, iSrcX, iSrcY, iWidth, iHeight, true);
        return iResult;
    }

    int XPutImage(void* pDisplay, unsigned long drawable, void* gc, void* pImage, int iSrcX,
                  int iSrcY, int iDstX, int iDstY, unsigned iWidth, unsigned iHeight)
    {
        static const auto next = NextImagePut<int (*)(void*, unsigned long, void*, void*, int, int,
                                                      int, int, unsigned, unsigned)>("XPutImage");
        const int iResult =
            next(pDisplay, drawable, gc, pImage, iSrcX, iSrcY, iDstX, iDstY, iWidth, iHeight);
        OnImagePut(drawable, pImage, iSrcX, iSrcY, iWidth, iHeight, false);
        return iResult;
    }
}
