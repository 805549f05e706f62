#pragma once
// The program's world as WinMain builds it: the device from InitD3D, with no
// window or, for the window backend, on a shown window of the program's
// class, then SceneCreate. The scene keeps its objects file-static, so one
// world serves the whole process and is never torn down. The clock and the
// keys are simulated, so every run sees the same frames.

#include "app/Setup.h"
#include "app/Shell.h"
#include "platform/seams/TestSeams.h"
#include "scene/Scene.h"

namespace sceneworld
{

// The program's window, shown, for the window backend.
inline HWND ShownWindow()
{
    static const WNDCLASSEXA wc = ProgramWindowClass("Skerry", WndProc);
    RegisterClassExA(&wc);
    HWND hWindow = CreateProgramWindow(wc);
    ShowWindow(hWindow, SW_SHOWDEFAULT);
    return hWindow;
}

// True once the device and the scene exist; the backend is the first caller's.
inline bool Build(platform::Backend eBackend, const char* szMediaFolder)
{
    static const bool bBuilt = [&] {
        seams::UseBackend(eBackend);
        seams::UseSimulatedClock(true);
        seams::UseSimulatedKeys(true);
        seams::SetMediaFolder(szMediaFolder);
        InitD3D(eBackend == platform::Backend::Window ? ShownWindow() : nullptr);
        return g_pDevice != nullptr && SceneCreate();
    }();
    return bBuilt;
}

// A frame is 17 ms of the simulated clock: the water takes a phase step every
// sixth or seventh frame, as at 60 frames per second.
inline void AdvanceClock()
{
    static DWORD s_dwTick = 1000;
    s_dwTick += 17;
    seams::SetTickCount(s_dwTick);
}

// Keys for frame n of a round trip: up for 250 frames, then down for 250, so
// the ball goes to and fro over the land rather than leaving it.
inline void HoldRoundTripKeys(long iFrame)
{
    const bool bForward = (iFrame / 250) % 2 == 0;
    seams::SetKeyDown(VK_UP, bForward);
    seams::SetKeyDown(VK_DOWN, !bForward);
}

} // namespace sceneworld
