// Runs the real program's frame sequence offscreen, with a simulated clock and
// a scripted key sequence, and writes chosen frames as PNG files.
//
//   capture [--out DIR] [--frames N,M,...] [--tick-start T] [--tick-step MS]
//           [--keys KEY:FIRST-LAST,...] [--media DIR]
//
// Frames are counted from 1, the first presented frame. KEY is up, down, left,
// right or space; the key is down in frames FIRST to LAST, inclusive. The run
// ends after the last frame asked for, by holding Escape as a user would.

#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>

#include "platform/FrameScript.h"
#include "platform/TestSeams.h"
#include "platform/Win32.h"

namespace
{

const char* g_szOut = ".";

// Saves each frame asked for as it is presented.
void SaveFrame(FrameScript& script, unsigned iFrame)
{
    char szPath[4096];
    std::snprintf(szPath, sizeof szPath, "%s/frame-%04u.png", g_szOut, iFrame);
    if (!seams::SaveBackBufferPng(szPath))
    {
        std::fprintf(stderr, "capture: could not write %s\n", szPath);
        script.bFailed = true;
    }
}

} // namespace

int main(int argc, char** argv)
{
    FrameScript script;
    char szWhy[256] = "";
    for (int i = 1; i < argc; ++i)
    {
        const std::string arg = argv[i];
        const char* szValue = i + 1 < argc ? argv[i + 1] : nullptr;
        bool bOk = szValue != nullptr;
        if (!bOk)
        {
        }
        else if (arg == "--out")
            g_szOut = szValue;
        else if (arg == "--frames")
            bOk = ParseFrameList(szValue, &script, szWhy, sizeof szWhy);
        else if (arg == "--tick-start")
            bOk = ParseTicks(szValue, &script.dwTickStart);
        else if (arg == "--tick-step")
            bOk = ParseTicks(szValue, &script.dwTickStep);
        else if (arg == "--keys")
            bOk = ParseKeySpans(szValue, &script, szWhy, sizeof szWhy);
        else if (arg == "--media")
            seams::SetMediaFolder(szValue);
        else
            bOk = false;
        if (!bOk)
        {
            std::fprintf(stderr, "capture: bad argument '%s'%s%s\n", arg.c_str(),
                         szWhy[0] != '\0' ? ": " : "", szWhy);
            return 2;
        }
        ++i;
    }
    if (script.iFrames == 0)
        ParseFrameList("1", &script, szWhy, sizeof szWhy);

    std::error_code ec;
    std::filesystem::create_directories(g_szOut, ec);
    if (ec)
    {
        std::fprintf(stderr, "capture: cannot make the folder %s: %s\n", g_szOut,
                     ec.message().c_str());
        return 1;
    }

    platform::UseBackend(platform::Backend::Offscreen);
    seams::CaptureMessageBoxes(true);
    script.pfnFrame = SaveFrame;
    StartFrameScript(script);

    const int iStatus = WinMain(nullptr, nullptr, nullptr, 0);
    if (seams::MessageBoxCount() > 0)
        std::fprintf(stderr, "capture: the program showed \"%s\"\n", seams::LastMessageBoxText());
    if (script.bFailed)
        return 1;
    return iStatus;
}
