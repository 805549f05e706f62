#pragma once
// What the device hands its queue for a draw: the bytes of the buffers the
// draw reads that changed since GL last got them, and the draw itself, with
// the device's state copied into the call GL runs.

#include "platform/device/Objects.h"

namespace platform::device
{

// Uploads the bytes of the buffers the draw reads that changed since their
// last upload, then queues the draw with the device's current state. The
// device has a queue.
void QueueDraw(IDirect3DDevice8::State& device, D3DPRIMITIVETYPE eType, UINT iFirst, UINT iCount,
               bool bIndexed);

} // namespace platform::device
