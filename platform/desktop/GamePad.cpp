// The game controllers, read as keys (GamePad.h).

#include "platform/desktop/GamePad.h"

#include <SDL.h>

#include <initializer_list>

#include "platform/api/Win32.h"

// The desktop's own names, and those of the layers it implements and calls.
using namespace platform;
using namespace platform::desktop;

namespace
{

constexpr int kMaxPads = 8;
// Presses beyond this many waiting are dropped: each waits a frame of its own.
constexpr int kMaxPending = 64;

SDL_GameController* g_apPads[kMaxPads];
bool g_bStarted = false;
bool g_bFrameShown = false;

// A button whose press is its key for the polls of one frame, however long
// it is held and even when pressed and released between two frames: Space
// flips the wireframe on every frame it reads as down.
struct Press
{
    int iPending = 0;      // presses not yet shown
    bool bShowing = false; // the current frame's polls see the key down
};
Press g_south, g_back;

Press* PressOf(Uint8 uButton)
{
    switch (uButton)
    {
    case SDL_CONTROLLER_BUTTON_A:
        return &g_south;
    case SDL_CONTROLLER_BUTTON_BACK:
        return &g_back;
    }
    return nullptr;
}

void Open(int iDevice)
{
    if (!SDL_IsGameController(iDevice))
        return;
    for (SDL_GameController*& pPad : g_apPads)
        if (pPad == nullptr)
        {
            pPad = SDL_GameControllerOpen(iDevice);
            return;
        }
}

// What a controller pulled out held is released with it: its state is no
// longer read.
void Close(SDL_JoystickID id)
{
    for (SDL_GameController*& pPad : g_apPads)
        if (pPad != nullptr && SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(pPad)) == id)
        {
            SDL_GameControllerClose(pPad);
            pPad = nullptr;
        }
}

// The d-pad's button and the left stick's direction along one axis: iSign is
// -1 for up and left, which SDL's axes read as negative.
bool Holds(SDL_GameController* pPad, SDL_GameControllerButton eButton, SDL_GameControllerAxis eAxis,
           int iSign)
{
    return SDL_GameControllerGetButton(pPad, eButton) != 0 ||
           iSign * SDL_GameControllerGetAxis(pPad, eAxis) > pad::kDeadZone;
}

bool AnyHolds(int nVirtKey)
{
    for (SDL_GameController* pPad : g_apPads)
    {
        if (pPad == nullptr)
            continue;
        if ((nVirtKey == VK_UP &&
             Holds(pPad, SDL_CONTROLLER_BUTTON_DPAD_UP, SDL_CONTROLLER_AXIS_LEFTY, -1)) ||
            (nVirtKey == VK_DOWN &&
             Holds(pPad, SDL_CONTROLLER_BUTTON_DPAD_DOWN, SDL_CONTROLLER_AXIS_LEFTY, 1)) ||
            (nVirtKey == VK_LEFT &&
             Holds(pPad, SDL_CONTROLLER_BUTTON_DPAD_LEFT, SDL_CONTROLLER_AXIS_LEFTX, -1)) ||
            (nVirtKey == VK_RIGHT &&
             Holds(pPad, SDL_CONTROLLER_BUTTON_DPAD_RIGHT, SDL_CONTROLLER_AXIS_LEFTX, 1)))
            return true;
    }
    return false;
}

} // namespace

namespace platform::desktop::pad
{

void Start()
{
    g_bStarted = SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) == 0;
}

void Stop()
{
    if (!g_bStarted)
        return;
    for (SDL_GameController*& pPad : g_apPads)
        if (pPad != nullptr)
        {
            SDL_GameControllerClose(pPad);
            pPad = nullptr;
        }
    SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
    g_bStarted = false;
    g_south = Press{};
    g_back = Press{};
    g_bFrameShown = false;
}

void Handle(const SDL_Event& event)
{
    if (!g_bStarted)
        return;
    switch (event.type)
    {
    case SDL_CONTROLLERDEVICEADDED:
        Open(event.cdevice.which);
        break;
    case SDL_CONTROLLERDEVICEREMOVED:
        Close(event.cdevice.which);
        break;
    case SDL_CONTROLLERBUTTONDOWN:
        if (Press* pPress = PressOf(event.cbutton.button); pPress && pPress->iPending < kMaxPending)
            ++pPress->iPending;
        break;
    }
}

void Advance()
{
    for (Press* pPress : {&g_south, &g_back})
    {
        if (g_bFrameShown)
            pPress->bShowing = false;
        if (!pPress->bShowing && pPress->iPending > 0)
        {
            pPress->bShowing = true;
            --pPress->iPending;
        }
    }
    g_bFrameShown = false;
}

void FrameShown()
{
    g_bFrameShown = true;
}

bool IsKeyDown(int nVirtKey)
{
    switch (nVirtKey)
    {
    case VK_SPACE:
        return g_south.bShowing;
    case VK_ESCAPE:
        return g_back.bShowing;
    }
    return AnyHolds(nVirtKey);
}

} // namespace platform::desktop::pad
