#pragma once
// Test seams of the platform layer. Tests and the capture tool use them; the
// program never does (only the page's scripted run, web/MainWeb.cpp, links
// them). Each seam is off until a test turns it on, and a seam set before
// WinMain (or InitD3D) runs holds for the whole run. The switches live in the
// layer they change and are named here; the pixels, the files and the bare
// loop are the seams' own.

#include <cstddef>
#include <cstdint>

#include "math/Matrix4.h"
#include "platform/api/Backend.h"
#include "platform/api/D3D8.h"
#include "platform/device/Observe.h"
#include "platform/gl/Gl.h"
#include "platform/gl/RenderStates.h"
#include "platform/os/Files.h"
#include "platform/window/Window.h"

namespace platform::seams
{

// The backend the window and the devices are made on; the program's own is
// the window backend.
using platform::window::UseBackend;

// Keyboard: when simulated, GetKeyState answers from these states alone.
using platform::window::ReleaseAllKeys;
using platform::window::SetKeyDown;
using platform::window::UseSimulatedKeys;

// Clock: when simulated, GetTickCount answers this value.
using platform::window::SetTickCount;
using platform::window::UseSimulatedClock;

// Message boxes: when captured, MessageBoxA records the text and caption and
// returns at once instead of waiting for the user (it still prints to stderr).
using platform::window::CaptureMessageBoxes;
using platform::window::ClearMessageBoxes;
using platform::window::LastMessageBoxCaption;
using platform::window::LastMessageBoxText;
using platform::window::MessageBoxCount;

// The per-draw trace: one record per DrawPrimitive or DrawIndexedPrimitive,
// with the state it drew with and its result (a draw that would read past its
// buffers is refused and draws nothing). Records go into storage the test owns, so
// tracing allocates nothing; draws past the capacity are counted, not stored.
using platform::device::DrawRecord;
using platform::device::StartTrace;
using platform::device::StopTrace;
using platform::device::TraceCount; // draws since StartTrace, stored or not

// Makes every draw set all of its GL state, as SKERRY_NO_STATE_CACHE=1 does,
// to show that the state cache changes no pixel; and the states the cache has
// let through to GL so far (after FinishRendering, every draw's).
using platform::gl::BypassStateCache;
using platform::gl::StatesSent;

// Device objects alive now (Direct3D object, device, buffers, textures, fonts):
// 0 after a clean shut-down.
using platform::device::LiveDeviceObjects;
// GL names made by every device so far, and the line lists made for wireframe
// draws where the GL dialect has no polygon modes; a steady frame makes none.
using platform::gl::GlObjectsCreated;
using platform::gl::LineListsMade;
// Returns when the newest device has drawn and shown every frame handed to
// it, so what those frames cost (allocations, GL names) is counted.
void FinishRendering();
// Frames the newest device has presented so far (0 without one): against the
// frames handed to it, how far the program runs ahead of the screen.
std::uint64_t FramesShown();

// Called at the end of every Present, once the frame has been handed to the
// device and before the program records the next one. The device may still
// be drawing it: FinishRendering waits for that. Null turns it off.
using platform::device::PresentHook;
using platform::device::SetPresentHook;

// The back buffer as it stands, top row first, 0xAARRGGBB per pixel. False for
// the null backend or a size that does not match the back buffer.
bool ReadBackBuffer(DWORD* pPixels, int nWidth, int nHeight);
bool BackBufferSize(int* pWidth, int* pHeight);
// Writes the back buffer as a PNG file.
bool SaveBackBufferPng(const char* szPath);
// Writes any 0xAARRGGBB pixels, top row first, as a PNG file of that format.
bool SavePixelsPng(const DWORD* pPixels, int iWidth, int iHeight, const char* szPath);
// What the newest device's window shows, as the X server has it, once every
// frame handed over is on screen: a screenshot, top row first, 0xFFRRGGBB.
// False without an X11 window, or for a size that does not match the window.
bool ReadWindow(DWORD* pPixels, int nWidth, int nHeight);
// The same as a PNG file in the format of SaveBackBufferPng, so equal pixels
// make equal files.
bool SaveWindowPng(const char* szPath);
// Depth bits of the window's own buffer where the newest device draws its
// frames straight into its window, else 0.
int WindowDepthBits();

// The floor the device's frame is measured against: a shown SDL window of
// the given size with SDL's own OpenGL 3.3 core context, and nothing a frame
// but a clear and a swap, on the calling thread. pfnFrame runs after every
// swap until it returns false. False when no window or context could be made.
bool RunBareClearAndSwap(int iWidth, int iHeight, bool (*pfnFrame)(void*), void* pContext);

// A game controller of SDL's virtual kind, plugged into the SDL the program's
// window runs on as a real one is: the program finds it, its buttons and its
// stick through SDL's own events and state at its next pump of messages, and
// loses it the same way. Needs SDL's video up (a window of the Window or
// Offscreen backend). Plug in returns its id, or -1 with the reason on stderr.
enum class PadInput
{
    South, // A, Cross
    Back,  // Back, Select
    DpadUp,
    DpadDown,
    DpadLeft,
    DpadRight,
    LeftStickX, // -32768 (left) to 32767 (right)
    LeftStickY, // -32768 (up) to 32767 (down)
};
int PlugInVirtualController();
// Buttons take 0 or 1, the stick's axes their travel.
void SetVirtualControllerInput(int iController, PadInput eInput, int iValue);
void PullOutVirtualController(int iController);

// The media folder every program path under "media\" resolves to, whatever
// it holds (platform::os::SetMediaFolder); null returns to the program's own
// search. False when its full path cannot be formed: the search stays.
using platform::os::SetMediaFolder;

// Puts the window layer back to its start: no window, no class, an empty
// message queue. Lets one test process run the shell more than once.
using platform::window::ResetWindowing;

} // namespace platform::seams

// Tests and tools, outside the platform, call them seams::.
namespace seams = platform::seams;
