// The pixel seams: the newest device's back buffer read back and its size.
// WindowPixels.cpp writes it as a file and reads the window the desktop shows.

#include "platform/device/Observe.h"
#include "platform/render/RenderQueue.h"
#include "platform/seams/TestSeams.h"

namespace seams
{

void FinishRendering()
{
    if (RenderQueue* pQueue = queue::Newest())
        queue::Finish(pQueue);
}

std::uint64_t FramesShown()
{
    RenderQueue* pQueue = queue::Newest();
    return pQueue != nullptr ? queue::FramesShown(pQueue) : 0;
}

bool ReadBackBuffer(DWORD* pPixels, int nWidth, int nHeight)
{
    RenderQueue* pQueue = queue::Newest();
    return pQueue != nullptr && queue::ReadBack(pQueue, pPixels, nWidth, nHeight);
}

bool BackBufferSize(int* pWidth, int* pHeight)
{
    return pWidth != nullptr && pHeight != nullptr &&
           platform::device::NewestBackBufferSize(pWidth, pHeight);
}

} // namespace seams
