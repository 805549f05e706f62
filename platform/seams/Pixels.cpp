// The pixel seams: the newest device's back buffer read back and its size.
// WindowPixels.cpp writes it as a file and reads the window the desktop shows.

#include "platform/device/Observe.h"
#include "platform/render/RenderQueue.h"
#include "platform/seams/TestSeams.h"

namespace seams
{

void FinishRendering()
{
    if (platform::render::RenderQueue* pQueue = platform::render::Newest())
        platform::render::Finish(pQueue);
}

std::uint64_t FramesShown()
{
    platform::render::RenderQueue* pQueue = platform::render::Newest();
    return pQueue != nullptr ? platform::render::FramesShown(pQueue) : 0;
}

bool ReadBackBuffer(DWORD* pPixels, int nWidth, int nHeight)
{
    platform::render::RenderQueue* pQueue = platform::render::Newest();
    return pQueue != nullptr && platform::render::ReadBack(pQueue, pPixels, nWidth, nHeight);
}

bool BackBufferSize(int* pWidth, int* pHeight)
{
    return pWidth != nullptr && pHeight != nullptr &&
           platform::device::NewestBackBufferSize(pWidth, pHeight);
}

} // namespace seams
