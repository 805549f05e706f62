// The virtual game-controller seam over SDL's virtual joystick (TestSeams.h).
// What the program reads of it comes through the same SDL events and state as
// a real controller's.

#include <SDL.h>

#include <cstdio>

#include "platform/seams/TestSeams.h"

// The names of the layers it implements and calls.
using namespace platform;

namespace
{

constexpr int kMaxControllers = 4;

struct Plugged
{
    SDL_JoystickID id = -1;
    SDL_Joystick* pJoystick = nullptr; // the seam's own handle, to set its inputs
};
Plugged g_aPlugged[kMaxControllers];

Plugged* Find(int iController)
{
    for (Plugged& plugged : g_aPlugged)
        if (plugged.pJoystick != nullptr && plugged.id == iController)
            return &plugged;
    return nullptr;
}

int DeviceIndexOf(SDL_JoystickID id)
{
    for (int i = 0; i < SDL_NumJoysticks(); ++i)
        if (SDL_JoystickGetDeviceInstanceID(i) == id)
            return i;
    return -1;
}

} // namespace

namespace platform::seams
{

int PlugInVirtualController()
{
    Plugged* pFree = nullptr;
    for (Plugged& plugged : g_aPlugged)
        if (plugged.pJoystick == nullptr)
            pFree = &plugged;
    if (pFree == nullptr || SDL_WasInit(SDL_INIT_GAMECONTROLLER) == 0)
    {
        std::fprintf(stderr, "PlugInVirtualController: %s\n",
                     pFree == nullptr ? "every slot is taken" : "SDL's controllers are not up");
        return -1;
    }
    SDL_VirtualJoystickDesc desc;
    SDL_zero(desc);
    desc.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
    desc.type = SDL_JOYSTICK_TYPE_GAMECONTROLLER;
    desc.naxes = SDL_CONTROLLER_AXIS_MAX;
    desc.nbuttons = SDL_CONTROLLER_BUTTON_MAX;
    desc.name = "Virtual controller";
    const int iDevice = SDL_JoystickAttachVirtualEx(&desc);
    SDL_Joystick* pJoystick = iDevice >= 0 ? SDL_JoystickOpen(iDevice) : nullptr;
    if (pJoystick == nullptr)
    {
        std::fprintf(stderr, "PlugInVirtualController: %s\n", SDL_GetError());
        if (iDevice >= 0)
            SDL_JoystickDetachVirtual(iDevice);
        return -1;
    }
    *pFree = Plugged{SDL_JoystickInstanceID(pJoystick), pJoystick};
    return pFree->id;
}

void SetVirtualControllerInput(int iController, PadInput eInput, int iValue)
{
    static constexpr SDL_GameControllerButton kButtons[] = {
        SDL_CONTROLLER_BUTTON_A,         SDL_CONTROLLER_BUTTON_BACK,
        SDL_CONTROLLER_BUTTON_DPAD_UP,   SDL_CONTROLLER_BUTTON_DPAD_DOWN,
        SDL_CONTROLLER_BUTTON_DPAD_LEFT, SDL_CONTROLLER_BUTTON_DPAD_RIGHT};
    Plugged* pPlugged = Find(iController);
    if (pPlugged == nullptr)
        return;
    if (eInput == PadInput::LeftStickX || eInput == PadInput::LeftStickY)
        SDL_JoystickSetVirtualAxis(pPlugged->pJoystick,
                                   eInput == PadInput::LeftStickX ? SDL_CONTROLLER_AXIS_LEFTX
                                                                  : SDL_CONTROLLER_AXIS_LEFTY,
                                   static_cast<Sint16>(iValue));
    else
        SDL_JoystickSetVirtualButton(pPlugged->pJoystick, kButtons[static_cast<int>(eInput)],
                                     static_cast<Uint8>(iValue != 0));
}

void PullOutVirtualController(int iController)
{
    Plugged* pPlugged = Find(iController);
    if (pPlugged == nullptr)
        return;
    SDL_JoystickClose(pPlugged->pJoystick);
    const int iDevice = DeviceIndexOf(pPlugged->id);
    if (iDevice >= 0)
        SDL_JoystickDetachVirtual(iDevice);
    *pPlugged = Plugged{};
}

} // namespace platform::seams
