// Runs the real program's frame sequence offscreen, with a simulated clock and
// a scripted key sequence, and writes chosen frames as PNG files.
//
//   capture [--out DIR] [--frames N,M,...] [--tick-start T] [--tick-step MS]
//           [--keys KEY:FIRST-LAST,...] [--media DIR] [--window]
//
// --window runs the same sequence in a real window on the display instead,
// and each frame written is what the window shows, taken from the X server.
//
// Frames are counted from 1, the first presented frame. KEY is up, down, left,
// right or space; the key is down in frames FIRST to LAST, inclusive. The run
// ends after the last frame asked for, by holding Escape as a user would.

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "platform/TestSeams.h"
#include "platform/Win32.h"

namespace
{

struct KeySpan
{
    int nVirtKey;
    unsigned iFirst, iLast;
};

struct Script
{
    std::string sOut = ".";
    std::vector<unsigned> frames;
    std::vector<KeySpan> keys;
    DWORD dwTickStart = 0;
    DWORD dwTickStep = 16;
    unsigned iLastFrame = 1;
    unsigned iFrame = 0; // frames presented so far
    bool bWindow = false;
    bool bFailed = false;
};

int KeyByName(const std::string& s)
{
    struct
    {
        const char* szName;
        int nKey;
    } const table[] = {{"up", VK_UP},       {"down", VK_DOWN},   {"left", VK_LEFT},
                       {"right", VK_RIGHT}, {"space", VK_SPACE}, {"escape", VK_ESCAPE}};
    for (const auto& k : table)
        if (s == k.szName)
            return k.nKey;
    return -1;
}

bool ParseKeys(const char* szSpec, std::vector<KeySpan>& keys)
{
    std::string s(szSpec);
    std::size_t iStart = 0;
    while (iStart < s.size())
    {
        std::size_t iEnd = s.find(',', iStart);
        if (iEnd == std::string::npos)
            iEnd = s.size();
        const std::string item = s.substr(iStart, iEnd - iStart);
        const std::size_t iColon = item.find(':');
        unsigned iFirst = 0, iLast = 0;
        if (iColon == std::string::npos)
            return false;
        const int nKey = KeyByName(item.substr(0, iColon));
        const std::string range = item.substr(iColon + 1);
        if (nKey < 0 || std::sscanf(range.c_str(), "%u-%u", &iFirst, &iLast) < 1)
            return false;
        if (range.find('-') == std::string::npos)
            iLast = iFirst;
        keys.push_back({nKey, iFirst, iLast});
        iStart = iEnd + 1;
    }
    return true;
}

// Holds the keys of the given frame down and every other key up.
void ApplyKeys(const Script& script, unsigned iFrame)
{
    seams::ReleaseAllKeys();
    for (const KeySpan& k : script.keys)
        if (iFrame >= k.iFirst && iFrame <= k.iLast)
            seams::SetKeyDown(k.nVirtKey, true);
}

// After each presented frame: save it if asked, then set up the next frame's
// clock and keys, or hold Escape when the last frame is done.
void OnPresent(void* pContext)
{
    Script& script = *static_cast<Script*>(pContext);
    ++script.iFrame;
    for (unsigned iWanted : script.frames)
    {
        if (iWanted != script.iFrame)
            continue;
        char szPath[4096];
        std::snprintf(szPath, sizeof szPath, "%s/frame-%04u.png", script.sOut.c_str(), iWanted);
        if (!(script.bWindow ? seams::SaveWindowPng(szPath) : seams::SaveBackBufferPng(szPath)))
        {
            std::fprintf(stderr, "capture: could not write %s\n", szPath);
            script.bFailed = true;
        }
    }
    const unsigned iNext = script.iFrame + 1;
    seams::SetTickCount(script.dwTickStart + script.dwTickStep * script.iFrame);
    ApplyKeys(script, iNext);
    if (script.bFailed || script.iFrame >= script.iLastFrame)
        seams::SetKeyDown(VK_ESCAPE, true);
}

} // namespace

int main(int argc, char** argv)
{
    Script script;
    for (int i = 1; i < argc; ++i)
    {
        const std::string arg = argv[i];
        if (arg == "--window")
        {
            script.bWindow = true;
            continue;
        }
        const char* szValue = i + 1 < argc ? argv[i + 1] : nullptr;
        bool bOk = szValue != nullptr;
        if (!bOk)
        {
        }
        else if (arg == "--out")
            script.sOut = szValue;
        else if (arg == "--frames")
        {
            for (const char* p = szValue; *p;)
            {
                char* pEnd;
                const unsigned long n = std::strtoul(p, &pEnd, 10);
                if (pEnd == p || n == 0)
                {
                    bOk = false;
                    break;
                }
                script.frames.push_back(static_cast<unsigned>(n));
                p = *pEnd == ',' ? pEnd + 1 : pEnd;
            }
        }
        else if (arg == "--tick-start")
            script.dwTickStart = static_cast<DWORD>(std::strtoul(szValue, nullptr, 0));
        else if (arg == "--tick-step")
            script.dwTickStep = static_cast<DWORD>(std::strtoul(szValue, nullptr, 0));
        else if (arg == "--keys")
            bOk = ParseKeys(szValue, script.keys);
        else if (arg == "--media")
            seams::SetMediaFolder(szValue);
        else
            bOk = false;
        if (!bOk)
        {
            std::fprintf(stderr, "capture: bad argument '%s'\n", arg.c_str());
            return 2;
        }
        ++i;
    }
    if (script.frames.empty())
        script.frames.push_back(1);
    for (unsigned f : script.frames)
        script.iLastFrame = f > script.iLastFrame ? f : script.iLastFrame;

    std::error_code ec;
    std::filesystem::create_directories(script.sOut, ec);
    if (ec)
    {
        std::fprintf(stderr, "capture: cannot make the folder %s: %s\n", script.sOut.c_str(),
                     ec.message().c_str());
        return 1;
    }

    platform::UseBackend(script.bWindow ? platform::Backend::Window : platform::Backend::Offscreen);
    seams::UseSimulatedClock(true);
    seams::UseSimulatedKeys(true);
    seams::CaptureMessageBoxes(true);
    seams::SetTickCount(script.dwTickStart);
    ApplyKeys(script, 1);
    seams::SetPresentHook(OnPresent, &script);

    const int iStatus = WinMain(nullptr, nullptr, nullptr, 0);
    if (seams::MessageBoxCount() > 0)
        std::fprintf(stderr, "capture: the program showed \"%s\"\n", seams::LastMessageBoxText());
    if (script.bFailed)
        return 1;
    return iStatus;
}
