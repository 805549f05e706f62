// The desktop's executor: the GL context is current on a thread of its own,
// so the driver's work for a frame (vertex processing, triangle setup,
// waiting for the rasteriser, the copy to the window) is not the program's.
//
// The program's thread records into one of three packets; the render thread
// runs the others in the order they were handed over. Present hands over the
// packet it ends and waits only while two are already waiting or running, so
// the program is at most two frames ahead, as a device that queues frames
// would be, and the render thread never waits for the program while a frame
// is ready.

#include <pthread.h>

#include <condition_variable>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>

#include "platform/render/Executor.h"

struct Executor
{
    // Handed over: iSubmitted packets, the oldest at iFirst; the one
    // recording is (iFirst + iSubmitted) % kPackets. The render thread
    // advances iFirst as it finishes one.
    static constexpr int kPackets = RenderQueue::kMaxPackets;
    int iFirst = 0;     // guarded by the mutex
    int iSubmitted = 0; // guarded by the mutex

    std::mutex mutex;
    std::condition_variable changed;
    bool bQuit = false;
    std::thread thread;
};

namespace
{

void RenderThread(RenderQueue* pQueue)
{
    Executor& executor = *pQueue->pExecutor;
    // Named so profilers and the frame-rate benchmark can tell its time apart.
    pthread_setname_np(pthread_self(), "skerry-render");
    gl::MakeCurrent(pQueue->pContext);
    for (;;)
    {
        Packet* pPacket = nullptr;
        {
            std::unique_lock<std::mutex> lock(executor.mutex);
            executor.changed.wait(lock, [&] { return executor.iSubmitted > 0 || executor.bQuit; });
            if (executor.iSubmitted == 0)
                break;
            pPacket = &pQueue->aPackets[executor.iFirst];
        }
        Execute(pQueue->pContext, *pPacket);
        // Outside the lock: the program's thread does not touch a handed-over
        // packet until iSubmitted drops below, which the lock then orders
        // after this write.
        pPacket->iUsed = 0;
        {
            std::lock_guard<std::mutex> lock(executor.mutex);
            executor.iFirst = (executor.iFirst + 1) % Executor::kPackets;
            --executor.iSubmitted;
        }
        executor.changed.notify_all();
    }
    gl::LeaveThread(pQueue->pContext);
}

} // namespace

namespace executor
{

int PacketsWanted()
{
    return Executor::kPackets;
}

bool Start(RenderQueue* pQueue)
{
    pQueue->pExecutor = new (std::nothrow) Executor();
    if (pQueue->pExecutor == nullptr)
        return false;
    // A context is current on one thread at a time: from here on, the render thread's.
    gl::ReleaseCurrent(pQueue->pContext);
    try
    {
        pQueue->pExecutor->thread = std::thread(RenderThread, pQueue);
    }
    catch (const std::system_error&)
    {
        delete pQueue->pExecutor;
        pQueue->pExecutor = nullptr;
        return false;
    }
    return true;
}

// Waits while two packets are waiting or running.
void Submit(RenderQueue* pQueue)
{
    Executor& executor = *pQueue->pExecutor;
    {
        std::unique_lock<std::mutex> lock(executor.mutex);
        executor.changed.wait(lock, [&] { return executor.iSubmitted < Executor::kPackets - 1; });
        ++executor.iSubmitted;
    }
    executor.changed.notify_all();
    pQueue->iRecording = (pQueue->iRecording + 1) % Executor::kPackets;
}

void WaitUntilIdle(RenderQueue* pQueue)
{
    Executor& executor = *pQueue->pExecutor;
    std::unique_lock<std::mutex> lock(executor.mutex);
    executor.changed.wait(lock, [&] { return executor.iSubmitted == 0; });
}

void Stop(RenderQueue* pQueue)
{
    Executor& executor = *pQueue->pExecutor;
    {
        std::lock_guard<std::mutex> lock(executor.mutex);
        executor.bQuit = true;
    }
    executor.changed.notify_all();
    executor.thread.join();
    delete pQueue->pExecutor;
    pQueue->pExecutor = nullptr;
    // The render thread has let the context go: the program's thread may
    // take it back.
}

} // namespace executor
