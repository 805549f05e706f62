#pragma once
// The application shell: the window, the device and the fixed sequence of one
// frame. The program's own code runs on one thread (the device may hand its
// GL work to a thread of its own, which the program never sees).

#include "platform/api/D3D8.h"
#include "scene/DeviceHandle.h"

extern HWND g_hWindow;

// Creates the Direct3D object and the device for the window. True in every
// case; g_pDevice tells whether a device exists.
bool InitD3D(HWND hWindow);
// Update, clear, draw, present, then quit if Escape is down. Nothing at all
// while there is no device.
void RenderFrame();
void ReleaseD3D();

// Counts the frame and draws the frame-rate text; inside an open scene.
void DrawFrameRate();

LRESULT WndProc(HWND hWindow, UINT uMessage, WPARAM wParam, LPARAM lParam);

// The frame-rate counter's state, read by tests only.
namespace frame_rate_state
{
DWORD FrameCount();
DWORD ShownFrameRate();
DWORD NextTick();
void Reset();
} // namespace frame_rate_state
