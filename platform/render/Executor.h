#pragma once
// The queue's two halves. RenderQueue.cpp is the recorder every backend
// shares: the program's thread records each call into fixed packets, and one
// switch runs a packet's commands on the GL side. An executor runs the
// packets handed to it: RenderThread.cpp on render threads of its own (the
// desktop), RenderInline.cpp at once on the program's thread (the browser,
// where no other thread can hold the context). Only render/ includes this.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>

#include "platform/gl/Gl.h"

namespace platform::render
{

struct Executor;

struct Packet
{
    std::unique_ptr<std::byte[]> pBytes;
    std::size_t iUsed = 0;
    // A frame's present is not a command: it ends the packet, and the
    // executor decides when it runs (after the frame before it is shown).
    bool bPresents = false;
    int iWidth = 0, iHeight = 0; // the window the frame is shown in
    // It holds a call whose echo on another context reads the call's result.
    bool bEchoWaits = false;
    // It destroys a texture, which every context draws with: it runs once
    // the frames before it are shown, as a driver may still be drawing one
    // with the texture until its context's present has flushed it.
    bool bDestroysShared = false;

    // Ready to record into again: no command, and none of the marks above.
    // The bytes stay, so recording allocates nothing.
    void Empty()
    {
        iUsed = 0;
        bPresents = false;
        bEchoWaits = false;
        bDestroysShared = false;
    }
};

struct RenderQueue
{
    gl::GlContext* pContext = nullptr;
    int iMaxTextureSize = 0;
    int iWindowDepthBits = 0;

    // Packets are used in turn; the executor says how many it needs and
    // which one is recording.
    static constexpr int kMaxPackets = 3;
    Packet aPackets[kMaxPackets];
    int iRecording = 0;

    Executor* pExecutor = nullptr;
    // Frames presented so far, counted as each present returns.
    std::atomic<std::uint64_t> iFramesShown{0};
};

// The recorder's one switch: runs every command of the packet in order on
// the context, which is current on the calling thread; the present, if the
// packet has one, is left to the executor (gl::Present).
void Execute(gl::GlContext* pGl, const Packet& packet);
// What another context must also do of a packet it does not run: the
// commands that change what each context keeps a copy of (buffers' bytes,
// the back buffer's size), so that its own next frame draws from the same.
void Echo(gl::GlContext* pGl, const Packet& packet);

namespace executor
{

// Packets the executor runs in turn (at most RenderQueue::kMaxPackets).
int PacketsWanted();
// With the context made and current on the program's thread; false (and
// nothing left running) when the executor cannot start.
bool Start(RenderQueue* pQueue);
// Hands over the packet recording, which holds commands, and moves
// pQueue->iRecording to the packet to record into next, emptied.
void Submit(RenderQueue* pQueue);
// Returns when every packet handed over has run.
void WaitUntilIdle(RenderQueue* pQueue);
// After WaitUntilIdle: ends the executor, with the context current on the
// program's thread again.
void Stop(RenderQueue* pQueue);

} // namespace executor

} // namespace platform::render
