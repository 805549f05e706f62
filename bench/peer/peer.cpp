// The program's scene drawn by another engine, for bench/framerate.sh to set
// beside the program itself: the same island, sea, sky and ball from the same
// media, in a 600 × 600 window with the engine's OpenGL driver, as fast as it
// can (no vsync), with the frame-rate text at the top left.
//
//   peer [--frames N] [--media DIR]
//
// --frames N ends the run after N frames and prints one line,
// frames=N seconds=… mean_fps=…; without it the run lasts until Escape or the
// window is closed. --media names the folder holding land/, ocean/ and
// skybox/ (default: media in the working directory).

#include <irrlicht.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <string>

#include "bench/peer/PeerScene.h"

using namespace irr;

namespace
{

const char kUsage[] =
    "Usage: peer [--frames N] [--media DIR]\n"
    "The program's scene drawn by another engine, for bench/framerate.sh.\n"
    "  --frames N   end after N frames (1 to 10000000) and print the rate\n"
    "  --media DIR  the folder holding land/, ocean/ and skybox/ (default media)\n";

struct Options
{
    unsigned iFrames = 0; // 0: until Escape or the window closes
    std::string sMedia = "media";
};

// 0 to go on, otherwise the exit status.
int Parse(int argc, char** argv, Options& options)
{
    for (int i = 1; i < argc; ++i)
    {
        const char* szArg = argv[i];
        if (std::strcmp(szArg, "--help") == 0 || std::strcmp(szArg, "-h") == 0)
        {
            std::fputs(kUsage, stdout);
            return -1;
        }
        const bool bValued =
            std::strcmp(szArg, "--frames") == 0 || std::strcmp(szArg, "--media") == 0;
        if (!bValued || i + 1 == argc)
        {
            std::fprintf(stderr,
                         bValued ? "peer: %s wants a value\n%s" : "peer: unknown option %s\n%s",
                         szArg, kUsage);
            return 2;
        }
        const char* szValue = argv[++i];
        if (std::strcmp(szArg, "--media") == 0)
        {
            options.sMedia = szValue;
            continue;
        }
        char* pEnd = nullptr;
        const unsigned long iFrames = std::strtoul(szValue, &pEnd, 10);
        if (szValue[0] < '0' || szValue[0] > '9' || *pEnd != '\0' || iFrames < 1 ||
            iFrames > 10000000)
        {
            std::fprintf(stderr,
                         "peer: --frames wants a whole number from 1 to 10000000, not '%s'\n",
                         szValue);
            return 2;
        }
        options.iFrames = static_cast<unsigned>(iFrames);
    }
    return 0;
}

// Escape ends the run, as it ends the program's.
class Keys : public IEventReceiver
{
  public:
    explicit Keys(IrrlichtDevice** ppDevice) : ppDevice(ppDevice) {}
    bool OnEvent(const SEvent& event) override
    {
        if (event.EventType == EET_KEY_INPUT_EVENT && event.KeyInput.Key == KEY_ESCAPE &&
            event.KeyInput.PressedDown && *ppDevice != nullptr)
            (*ppDevice)->closeDevice();
        return false;
    }

  private:
    IrrlichtDevice** ppDevice;
};

// The program's two lines of text and their colours, each frame anew.
void DrawText(gui::IGUIFont* pFont, s32 iFps)
{
    wchar_t szRate[64];
    std::swprintf(szRate, 64, L" Press Escape to Exit\n Frames Per Second: %d", iFps);
    pFont->draw(szRate, core::rect<s32>(0, 0, 200, 200), video::SColor(255, 0xBB, 0xBB, 0xFF));
    pFont->draw(L"Cursor Keys For Movement", core::rect<s32>(3, 33, 200, 200),
                video::SColor(255, 255, 255, 255));
}

} // namespace

int main(int argc, char** argv)
{
    Options options;
    if (const int iStatus = Parse(argc, argv, options))
        return iStatus < 0 ? 0 : iStatus;

    IrrlichtDevice* pDevice = nullptr;
    Keys keys(&pDevice);
    SIrrlichtCreationParameters params;
    params.DriverType = video::EDT_OPENGL;
    params.WindowSize = core::dimension2d<u32>(600, 600);
    params.Bits = 24;
    // At least the program's 16 bits; the engine takes what GLX offers first.
    params.ZBufferBits = 16;
    params.Vsync = false;
    params.Doublebuffer = true;
    params.EventReceiver = &keys;
    params.LoggingLevel = ELL_WARNING;
    pDevice = createDeviceEx(params);
    if (pDevice == nullptr)
    {
        std::fputs("peer: no OpenGL window (is DISPLAY an X server with GLX?)\n", stderr);
        return 1;
    }
    pDevice->setWindowCaption(L"Skerry peer");

    PeerScene scene;
    if (!scene.Create(pDevice, options.sMedia))
    {
        pDevice->drop();
        return 1;
    }
    video::IVideoDriver* pDriver = pDevice->getVideoDriver();
    scene::ISceneManager* pScene = pDevice->getSceneManager();
    gui::IGUIFont* pFont = pDevice->getGUIEnvironment()->getBuiltInFont();
    ITimer* pTimer = pDevice->getTimer();

    const auto start = std::chrono::steady_clock::now();
    unsigned iFrame = 0;
    while ((options.iFrames == 0 || iFrame < options.iFrames) && pDevice->run())
    {
        scene.Update(iFrame, pTimer->getTime());
        // The program's clear colour, a bright green no object shows.
        pDriver->beginScene(true, true, video::SColor(255, 0x00, 0xF0, 0x14));
        pScene->drawAll();
        DrawText(pFont, pDriver->getFPS());
        pDriver->endScene();
        ++iFrame;
    }
    const double fSeconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    scene.Release();
    pDevice->drop();
    if (options.iFrames != 0)
        std::printf("frames=%u seconds=%.3f mean_fps=%.1f\n", iFrame, fSeconds,
                    fSeconds > 0 ? iFrame / fSeconds : 0.0);
    return 0;
}
