#pragma once
// Test seams of the platform layer. Tests and the capture tool use them; the
// program never does. Each seam is off until a test turns it on, and a seam
// set before WinMain (or InitD3D) runs holds for the whole run.

#include <cstddef>

#include "math/Matrix4.h"
#include "platform/Backend.h"
#include "platform/D3D8.h"
#include "platform/RenderStates.h"

namespace seams
{

// Keyboard: when simulated, GetKeyState answers from these states alone.
void UseSimulatedKeys(bool bOn);
void SetKeyDown(int nVirtKey, bool bDown);
void ReleaseAllKeys();

// Clock: when simulated, GetTickCount answers this value.
void UseSimulatedClock(bool bOn);
void SetTickCount(DWORD dwTick);

// Message boxes: when captured, MessageBoxA records the text and caption and
// returns at once instead of waiting for the user (it still prints to stderr).
void CaptureMessageBoxes(bool bOn);
int MessageBoxCount();
const char* LastMessageBoxText();
const char* LastMessageBoxCaption();
void ClearMessageBoxes();

// The per-draw trace: one record per DrawPrimitive or DrawIndexedPrimitive,
// with the state it drew with and its result (a draw that would read past its
// buffers is refused and draws nothing). Records go into storage the test owns, so
// tracing allocates nothing; draws past the capacity are counted, not stored.
struct DrawRecord
{
    D3DPRIMITIVETYPE ePrimitive;
    UINT iPrimitiveCount;
    UINT iNumVertices; // DrawIndexedPrimitive's vertex count, 0 for DrawPrimitive
    bool bIndexed;
    RenderStates states;
    DWORD dwFVF;
    UINT iStride;
    const IDirect3DTexture8* pTexture;
    const IDirect3DVertexBuffer8* pStream;
    const IDirect3DIndexBuffer8* pIndices;
    Matrix4 matWorld;
    Matrix4 matView;
    Matrix4 matProjection;
    HRESULT hrResult;
};
void StartTrace(DrawRecord* pStorage, std::size_t nCapacity);
void StopTrace();
std::size_t TraceCount(); // draws since StartTrace, stored or not

// Makes every draw set all of its GL state, as SKERRY_NO_STATE_CACHE=1 does,
// to show that the state cache changes no pixel.
void BypassStateCache(bool bOn);

// Device objects alive now (Direct3D object, device, buffers, textures, fonts):
// 0 after a clean shut-down.
int LiveDeviceObjects();
// GL names made by every device so far; a steady frame makes none.
int GlObjectsCreated();
// Returns when the newest device has drawn and shown every frame handed to
// it, so what those frames cost (allocations, GL names) is counted.
void FinishRendering();

// Called at the end of every Present, once the frame has been handed to the
// device and before the program records the next one. The device may still
// be drawing it: FinishRendering waits for that. Null turns it off.
using PresentHook = void (*)(void* pContext);
void SetPresentHook(PresentHook pfnHook, void* pContext);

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

// The media folder every program path under "media\" resolves to, whatever
// it holds (platform::SetMediaFolder); null returns to the program's own
// search. False when its full path cannot be formed: the search stays.
bool SetMediaFolder(const char* szFolder);

// Puts the window layer back to its start: no window, no class, an empty
// message queue. Lets one test process run the shell more than once.
void ResetWindowing();

} // namespace seams
