// The browser's executor, where no render thread can hold the context: a
// packet runs on the program's thread as it is handed over, and the one
// packet is recorded into again.

#include "platform/render/Executor.h"

namespace platform::render
{

namespace executor
{

int PacketsWanted()
{
    return 1;
}

bool Start(RenderQueue* /*pQueue*/)
{
    return true;
}

void Submit(RenderQueue* pQueue)
{
    Packet& packet = pQueue->aPackets[pQueue->iRecording];
    Execute(pQueue->pContext, packet);
    if (packet.bPresents)
    {
        gl::Present(pQueue->pContext, packet.iWidth, packet.iHeight);
        ++pQueue->iFramesShown;
    }
    packet.Empty();
}

void WaitUntilIdle(RenderQueue* /*pQueue*/) {}

void Stop(RenderQueue* /*pQueue*/) {}

} // namespace executor

} // namespace platform::render
