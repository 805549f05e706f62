// The pixel seams: the newest device's back buffer read back and its size.
// WindowPixels.cpp writes it as a file and reads the window the desktop shows.

#include "platform/device/Observe.h"
#include "platform/render/RenderQueue.h"
#include "platform/seams/TestSeams.h"

namespace platform::seams
{

void FinishRendering()
{
    if (render::RenderQueue* pQueue = render::Newest())
        render::Finish(pQueue);
}

std::uint64_t FramesShown()
{
    render::RenderQueue* pQueue = render::Newest();
    return pQueue != nullptr ? render::FramesShown(pQueue) : 0;
}

bool ReadBackBuffer(DWORD* pPixels, int nWidth, int nHeight)
{
    render::RenderQueue* pQueue = render::Newest();
    return pQueue != nullptr && render::ReadBack(pQueue, pPixels, nWidth, nHeight);
}

bool BackBufferSize(int* pWidth, int* pHeight)
{
    return pWidth != nullptr && pHeight != nullptr && device::NewestBackBufferSize(pWidth, pHeight);
}

} // namespace platform::seams
