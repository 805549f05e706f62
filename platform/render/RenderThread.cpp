// The desktop's executor: GL runs on render threads of its own, so the
// driver's work for a frame (vertex processing, triangle setup, waiting for
// the rasteriser, the copy to the window) is not the program's.
//
// Where the driver lets two contexts share their objects, two render threads
// take the frames in turn, each on its own context: frame n + 1 is issued
// while frame n is rasterised and shown, and the frames are shown strictly
// in order. Otherwise one thread runs them all, one frame at a time.
//
// Packets are numbered in the order they are handed over. Every thread goes
// through every packet in that order: the packets of its own frames it runs,
// the others it echoes (Echo: what its own copies of the buffers must also
// take). A frame's packets all go to one thread; the next frame goes to the
// other. Its thread starts it once the frame before has issued every draw,
// and presents it once the frame before is shown. The program's thread
// records into the third packet and waits only while two are in flight, so
// it is at most two frames ahead, as with one thread.

#include <pthread.h>

#include <algorithm>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>

#include "platform/render/Executor.h"

namespace platform::render
{

struct Executor
{
    static constexpr int kPackets = RenderQueue::kMaxPackets;
    static constexpr int kMaxThreads = 2;
    int iThreads = 1;
    gl::GlContext* apContexts[kMaxThreads] = {};
    std::thread aThreads[kMaxThreads];

    // All guarded by the mutex. Packet n is in slot n % kPackets.
    std::uint64_t iSubmitted = 0;             // packets handed over
    std::uint64_t aiPassed[kMaxThreads] = {}; // packets each thread has run or echoed
    std::uint64_t iReleased = 0;              // packets that have issued their every draw
    std::uint64_t iShown = 0;                 // packets presented (or ended), in order
    int aiOwner[kPackets] = {};               // the thread that runs a slot's packet
    int iNextOwner = 0;                       // of the next packet handed over
    bool bQuit = false;

    std::mutex mutex;
    std::condition_variable changed;

    std::uint64_t Done() const { return *std::min_element(aiPassed, aiPassed + iThreads); }
};

namespace
{

void RenderThread(RenderQueue* pQueue, int iThread)
{
    Executor& executor = *pQueue->pExecutor;
    gl::GlContext* pGl = executor.apContexts[iThread];
    // Named so profilers and the frame-rate benchmark can tell its time apart.
    pthread_setname_np(pthread_self(), "skerry-render");
    gl::MakeCurrent(pGl);
    int iPreviousOwner = 0;
    std::unique_lock<std::mutex> lock(executor.mutex);
    for (std::uint64_t n = 0;; ++n)
    {
        executor.changed.wait(lock, [&] { return n < executor.iSubmitted || executor.bQuit; });
        if (n == executor.iSubmitted)
            break;
        const Packet& packet = pQueue->aPackets[n % Executor::kPackets];
        const int iOwner = executor.aiOwner[n % Executor::kPackets];
        if (iOwner != iThread)
        {
            // An echo that reads the call's result waits for the call.
            if (packet.bEchoWaits)
                executor.changed.wait(lock, [&] { return executor.aiPassed[iOwner] > n; });
            lock.unlock();
            Echo(pGl, packet);
            lock.lock();
        }
        else
        {
            if (iPreviousOwner != iThread)
                executor.changed.wait(lock, [&] { return executor.iReleased >= n; });
            if (packet.bDestroysShared)
                executor.changed.wait(lock, [&] { return executor.iShown == n; });
            // Outside the lock: the program's thread does not touch a
            // handed-over packet until every thread has passed it, which the
            // lock then orders after these reads.
            lock.unlock();
            Execute(pGl, packet);
            lock.lock();
            executor.iReleased = n + 1;
            executor.changed.notify_all();
            executor.changed.wait(lock, [&] { return executor.iShown == n; });
            if (packet.bPresents)
            {
                lock.unlock();
                gl::Present(pGl, packet.iWidth, packet.iHeight);
                ++pQueue->iFramesShown;
                lock.lock();
            }
            executor.iShown = n + 1;
        }
        iPreviousOwner = iOwner;
        executor.aiPassed[iThread] = n + 1;
        executor.changed.notify_all();
    }
    lock.unlock();
    gl::LeaveThread(pGl);
}

// With every packet handed over run: the threads end and let their contexts
// go, and the program's thread ends the second.
void EndThreads(Executor& executor)
{
    {
        std::lock_guard<std::mutex> lock(executor.mutex);
        executor.bQuit = true;
    }
    executor.changed.notify_all();
    for (std::thread& thread : executor.aThreads)
        if (thread.joinable())
            thread.join();
    if (executor.apContexts[1] != nullptr)
        gl::DestroyContext(executor.apContexts[1]);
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
    Executor& executor = *pQueue->pExecutor;
    executor.apContexts[0] = pQueue->pContext;
    executor.apContexts[1] = gl::CreatePeerContext(pQueue->pContext);
    executor.iThreads = executor.apContexts[1] != nullptr ? 2 : 1;
    // A context is current on one thread at a time: from here on, the render threads'.
    for (int i = 0; i < executor.iThreads; ++i)
        gl::ReleaseCurrent(executor.apContexts[i]);
    try
    {
        for (int i = 0; i < executor.iThreads; ++i)
            executor.aThreads[i] = std::thread(RenderThread, pQueue, i);
    }
    catch (const std::system_error&)
    {
        EndThreads(executor);
        delete pQueue->pExecutor;
        pQueue->pExecutor = nullptr;
        gl::MakeCurrent(pQueue->pContext);
        return false;
    }
    return true;
}

// Waits while two packets are in flight.
void Submit(RenderQueue* pQueue)
{
    Executor& executor = *pQueue->pExecutor;
    {
        std::unique_lock<std::mutex> lock(executor.mutex);
        executor.changed.wait(
            lock, [&] { return executor.iSubmitted - executor.Done() < Executor::kPackets - 1; });
        const int iSlot = pQueue->iRecording;
        executor.aiOwner[iSlot] = executor.iNextOwner;
        if (pQueue->aPackets[iSlot].bPresents)
            executor.iNextOwner = (executor.iNextOwner + 1) % executor.iThreads;
        ++executor.iSubmitted;
    }
    executor.changed.notify_all();
    // Every thread has passed the packet that was last in this slot.
    pQueue->iRecording = (pQueue->iRecording + 1) % Executor::kPackets;
    pQueue->aPackets[pQueue->iRecording].Empty();
}

void WaitUntilIdle(RenderQueue* pQueue)
{
    Executor& executor = *pQueue->pExecutor;
    std::unique_lock<std::mutex> lock(executor.mutex);
    executor.changed.wait(lock, [&] { return executor.Done() == executor.iSubmitted; });
}

void Stop(RenderQueue* pQueue)
{
    EndThreads(*pQueue->pExecutor);
    // The program's thread may take the first context back.
    delete pQueue->pExecutor;
    pQueue->pExecutor = nullptr;
}

} // namespace executor

} // namespace platform::render
