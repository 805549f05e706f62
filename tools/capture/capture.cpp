// Runs the real program's frame sequence offscreen, with a simulated clock and
// a scripted key sequence, and writes chosen frames as PNG files; optionally
// the program's icons, scaled from a square of the last frame.
//
// Frames are counted from 1, the first presented frame. The run ends after
// the last frame asked for, by holding Escape as a user would. With --window
// the same sequence runs in a real window on the display instead, and each
// frame written is what the window shows, taken from the X server.

#include <getopt.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "platform/CommandLine.h"
#include "platform/TestSeams.h"
#include "platform/Win32.h"
#include "tools/capture/Icon.h"
#include "tools/Progress.h"

namespace
{

constexpr unsigned long long kMaxFrame = 100'000'000;
constexpr unsigned long long kMaxTick = 0xFFFFFFFFull;
// The icon theme's sizes the desktop asks for most; each is its own PNG.
constexpr int kIconSizes[] = {16, 22, 24, 32, 48, 64, 128, 256};

const char kUsage[] =
    "Usage: capture [OPTION]...\n"
    "Runs the program's frame sequence offscreen with a simulated clock and\n"
    "scripted keys, and writes the frames asked for as DIR/frame-NNNN.png.\n"
    "\n"
    "  --out DIR             the folder for the frames (default: the working folder)\n"
    "  --frames N,M,...      the frames to write, counted from 1 (default: 1)\n"
    "  --tick-start T        the clock at the first frame, in ms (default: 0)\n"
    "  --tick-step MS        the clock's step per frame, in ms (default: 16)\n"
    "  --keys KEY:F[-L],...  hold KEY (up, down, left, right, space, escape) in\n"
    "                        frames F to L, inclusive\n"
    "  --media DIR           load the images from DIR instead of looking for media/\n"
    "  --icons DIR           also write the icons DIR/skerry-SIZE.png, scaled from\n"
    "                        a square of the last frame\n"
    "  --icon-crop X,Y,SIZE  that square (default: the largest one in the middle)\n"
    "  --window              run in a real window on the display instead, and write\n"
    "                        what the window shows, read from the X server\n"
    "  -h, --help            show this help and end\n"
    "\n"
    "Numbers are decimal, or hexadecimal after 0x.\n";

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
    unsigned iFrame = 0;  // frames presented so far
    bool bWindow = false; // in a real window, its frames read from the X server
    std::string sIcons;   // empty: no icons
    int aiCrop[3] = {-1, -1, -1};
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

bool ParseFrame(const std::string& s, unsigned* piFrame)
{
    unsigned long long n = 0;
    if (!platform::ParseWholeNumber(s.c_str(), 1, kMaxFrame, &n))
        return false;
    *piFrame = static_cast<unsigned>(n);
    return true;
}

// Splits szList at commas and hands each item to take; false at the first
// item it refuses (an empty one included), with that item in *pBad.
template <typename Take> bool ForEachItem(const char* szList, std::string* pBad, Take take)
{
    const std::string s(szList);
    std::size_t iStart = 0;
    for (;;)
    {
        std::size_t iEnd = s.find(',', iStart);
        if (iEnd == std::string::npos)
            iEnd = s.size();
        *pBad = s.substr(iStart, iEnd - iStart);
        if (!take(*pBad))
            return false;
        if (iEnd == s.size())
            return true;
        iStart = iEnd + 1;
    }
}

// KEY:FIRST or KEY:FIRST-LAST, frames counted from 1 and LAST not before FIRST.
bool ParseKeySpan(const std::string& item, std::vector<KeySpan>& keys)
{
    const std::size_t iColon = item.find(':');
    if (iColon == std::string::npos)
        return false;
    const int nKey = KeyByName(item.substr(0, iColon));
    const std::string range = item.substr(iColon + 1);
    const std::size_t iDash = range.find('-');
    unsigned iFirst = 0, iLast = 0;
    if (nKey < 0 || !ParseFrame(range.substr(0, iDash), &iFirst))
        return false;
    iLast = iFirst;
    if (iDash != std::string::npos && !ParseFrame(range.substr(iDash + 1), &iLast))
        return false;
    if (iLast < iFirst)
        return false;
    keys.push_back({nKey, iFirst, iLast});
    return true;
}

bool WriteIcons(const Script& script)
{
    Image frame;
    if (!seams::BackBufferSize(&frame.nWidth, &frame.nHeight))
        return false;
    frame.pixels.resize(static_cast<std::size_t>(frame.nWidth) * frame.nHeight);
    if (!seams::ReadBackBuffer(frame.pixels.data(), frame.nWidth, frame.nHeight))
        return false;
    int x = script.aiCrop[0], y = script.aiCrop[1], iSize = script.aiCrop[2];
    if (iSize < 0)
    {
        iSize = frame.nWidth < frame.nHeight ? frame.nWidth : frame.nHeight;
        x = (frame.nWidth - iSize) / 2;
        y = (frame.nHeight - iSize) / 2;
    }
    const Image square = CropSquare(frame, x, y, iSize);
    if (square.pixels.empty())
    {
        std::fprintf(stderr, "capture: --icon-crop %d,%d,%d lies outside the %d x %d frame\n", x, y,
                     iSize, frame.nWidth, frame.nHeight);
        return false;
    }
    for (int iIcon : kIconSizes)
    {
        const std::string sPath = script.sIcons + "/skerry-" + std::to_string(iIcon) + ".png";
        if (!WritePng(sPath, ScaleArea(square, iIcon, iIcon)))
            return false;
    }
    return true;
}

CXProgress* g_pProgress = nullptr;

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
    if (script.iFrame == script.iLastFrame && !script.sIcons.empty() && !WriteIcons(script))
        script.bFailed = true;
    g_pProgress->Step(script.iFrame);
    const unsigned iNext = script.iFrame + 1;
    seams::SetTickCount(script.dwTickStart + script.dwTickStep * script.iFrame);
    ApplyKeys(script, iNext);
    if (script.bFailed || script.iFrame >= script.iLastFrame)
        seams::SetKeyDown(VK_ESCAPE, true);
}

} // namespace

// Each bad value ends the run before anything is drawn, with the option and
// the value named.
static int Refuse(const char* szOption, const char* szValue, const char* szWanted)
{
    std::fprintf(stderr, "capture: %s wants %s, not '%s'\n%s", szOption, szWanted, szValue, kUsage);
    return 2;
}

static bool IsFolder(const char* szPath)
{
    struct stat info;
    return stat(szPath, &info) == 0 && S_ISDIR(info.st_mode);
}

int main(int argc, char** argv)
{
    enum
    {
        kOut = 1000,
        kFrames,
        kTickStart,
        kTickStep,
        kKeys,
        kMedia,
        kIcons,
        kIconCrop,
        kWindow,
    };
    const option options[] = {
        {"out", required_argument, nullptr, kOut},
        {"frames", required_argument, nullptr, kFrames},
        {"tick-start", required_argument, nullptr, kTickStart},
        {"tick-step", required_argument, nullptr, kTickStep},
        {"keys", required_argument, nullptr, kKeys},
        {"media", required_argument, nullptr, kMedia},
        {"icons", required_argument, nullptr, kIcons},
        {"icon-crop", required_argument, nullptr, kIconCrop},
        {"window", no_argument, nullptr, kWindow},
        {"help", no_argument, nullptr, 'h'},
        {nullptr, 0, nullptr, 0},
    };
    Script script;
    std::string sBad;
    unsigned long long n = 0;
    opterr = 0;
    int iOption;
    while ((iOption = getopt_long(argc, argv, ":h", options, nullptr)) != -1)
    {
        switch (iOption)
        {
        case 'h':
            std::fputs(kUsage, stdout);
            return 0;
        case kOut:
            script.sOut = optarg;
            break;
        case kFrames:
            if (!ForEachItem(optarg, &sBad, [&](const std::string& item) {
                    unsigned iFrame = 0;
                    if (!ParseFrame(item, &iFrame))
                        return false;
                    script.frames.push_back(iFrame);
                    return true;
                }))
                return Refuse("--frames", sBad.c_str(), "frame numbers from 1, comma-separated");
            break;
        case kTickStart:
        case kTickStep:
            if (!platform::ParseWholeNumber(optarg, 0, kMaxTick, &n))
                return Refuse(iOption == kTickStart ? "--tick-start" : "--tick-step", optarg,
                              "a tick count from 0 to 4294967295");
            (iOption == kTickStart ? script.dwTickStart : script.dwTickStep) =
                static_cast<DWORD>(n);
            break;
        case kKeys:
            if (!ForEachItem(optarg, &sBad, [&](const std::string& item) {
                    return ParseKeySpan(item, script.keys);
                }))
                return Refuse("--keys", sBad.c_str(),
                              "KEY:FIRST or KEY:FIRST-LAST with a known key and FIRST <= LAST");
            break;
        case kMedia:
            if (!IsFolder(optarg))
                return Refuse("--media", optarg, "a folder");
            seams::SetMediaFolder(optarg);
            break;
        case kIcons:
            script.sIcons = optarg;
            break;
        case kWindow:
            script.bWindow = true;
            break;
        case kIconCrop: {
            int i = 0;
            if (!ForEachItem(optarg, &sBad,
                             [&](const std::string& item) {
                                 if (i == 3 || !platform::ParseWholeNumber(
                                                   item.c_str(), i == 2 ? 1 : 0, 1u << 16, &n))
                                     return false;
                                 script.aiCrop[i++] = static_cast<int>(n);
                                 return true;
                             }) ||
                i != 3)
                return Refuse("--icon-crop", optarg, "X,Y,SIZE in pixels");
            break;
        }
        case ':':
            std::fprintf(stderr, "capture: option '%s' needs a value\n%s", argv[optind - 1],
                         kUsage);
            return 2;
        default:
            std::fprintf(stderr, "capture: unknown option '%s'\n%s", argv[optind - 1], kUsage);
            return 2;
        }
    }
    if (optind < argc)
    {
        std::fprintf(stderr, "capture: unexpected argument '%s'\n%s", argv[optind], kUsage);
        return 2;
    }
    if (script.frames.empty())
        script.frames.push_back(1);
    for (unsigned f : script.frames)
        script.iLastFrame = f > script.iLastFrame ? f : script.iLastFrame;

    for (const std::string* pDir : {&script.sOut, &script.sIcons})
    {
        std::error_code ec;
        if (!pDir->empty())
            std::filesystem::create_directories(*pDir, ec);
        if (ec)
        {
            std::fprintf(stderr, "capture: cannot make the folder %s: %s\n", pDir->c_str(),
                         ec.message().c_str());
            return 1;
        }
    }

    platform::UseBackend(script.bWindow ? platform::Backend::Window : platform::Backend::Offscreen);
    seams::UseSimulatedClock(true);
    seams::UseSimulatedKeys(true);
    seams::CaptureMessageBoxes(true);
    seams::SetTickCount(script.dwTickStart);
    ApplyKeys(script, 1);
    CXProgress progress("capture", script.iLastFrame);
    g_pProgress = &progress;
    seams::SetPresentHook(OnPresent, &script);

    const int iStatus = WinMain(nullptr, nullptr, nullptr, 0);
    if (seams::MessageBoxCount() > 0)
        std::fprintf(stderr, "capture: the program showed \"%s\"\n", seams::LastMessageBoxText());
    if (script.iFrame < script.iLastFrame)
    {
        std::fprintf(stderr, "capture: the program ended after %u of %u frames\n", script.iFrame,
                     script.iLastFrame);
        return 1;
    }
    if (script.bFailed)
        return 1;
    return iStatus;
}
