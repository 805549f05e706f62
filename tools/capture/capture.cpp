// Runs the real program's frame sequence offscreen, with a simulated clock and
// a scripted key sequence, and writes chosen frames as PNG files; optionally
// the program's icons, scaled from a square of the last frame.
//
// Frames are counted from 1, the first presented frame. The run ends after
// the last frame asked for, by holding Escape as a user would. With --window
// the same sequence runs in a real window on the display instead, and each
// frame written is what the window shows, taken from the X server.

#include <getopt.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "platform/api/Win32.h"
#include "platform/os/CommandLine.h"
#include "platform/os/Files.h"
#include "platform/seams/FrameScript.h"
#include "platform/seams/TestSeams.h"
#include "tools/capture/Icon.h"
#include "tools/Progress.h"

namespace
{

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

// What the run writes besides the frames' own script.
struct Output
{
    std::string sOut = ".";
    bool bWindow = false; // in a real window, its frames read from the X server
    std::string sIcons;   // empty: no icons
    int aiCrop[3] = {-1, -1, -1};
    unsigned iLastFrame = 1;
};

Output g_output;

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

bool WriteIcons(const Output& output)
{
    Image frame;
    if (!seams::BackBufferSize(&frame.nWidth, &frame.nHeight))
        return false;
    frame.pixels.resize(static_cast<std::size_t>(frame.nWidth) * frame.nHeight);
    if (!seams::ReadBackBuffer(frame.pixels.data(), frame.nWidth, frame.nHeight))
        return false;
    int x = output.aiCrop[0], y = output.aiCrop[1], iSize = output.aiCrop[2];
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
        const std::string sPath = output.sIcons + "/skerry-" + std::to_string(iIcon) + ".png";
        const Image icon = ScaleArea(square, iIcon, iIcon);
        if (!seams::SavePixelsPng(icon.pixels.data(), icon.nWidth, icon.nHeight, sPath.c_str()))
        {
            std::fprintf(stderr, "capture: could not write %s\n", sPath.c_str());
            return false;
        }
    }
    return true;
}

CXProgress* g_pProgress = nullptr;

// Each frame asked for, once presented: written, and after the last one the
// icons, if asked.
void SaveFrame(seams::FrameScript& script, unsigned iFrame)
{
    char szPath[4096];
    std::snprintf(szPath, sizeof szPath, "%s/frame-%04u.png", g_output.sOut.c_str(), iFrame);
    if (!(g_output.bWindow ? seams::SaveWindowPng(szPath) : seams::SaveBackBufferPng(szPath)))
    {
        std::fprintf(stderr, "capture: could not write %s\n", szPath);
        script.bFailed = true;
    }
    if (iFrame == g_output.iLastFrame && !g_output.sIcons.empty() && !WriteIcons(g_output))
        script.bFailed = true;
}

void StepProgress(seams::FrameScript& /*script*/, unsigned iFrame)
{
    g_pProgress->Step(iFrame);
}

} // namespace

// Each bad value ends the run before anything is drawn, with the option and
// the value named.
static int Refuse(const char* szOption, const char* szValue, const char* szWanted)
{
    std::fprintf(stderr, "capture: %s wants %s, not '%s'\n%s", szOption, szWanted, szValue, kUsage);
    return 2;
}

// A list the frame script refuses, with the parser's own words: they name the
// item at fault and why.
static int RefuseList(const char* szOption, const char* szWhy)
{
    std::fprintf(stderr, "capture: %s: %s\n%s", szOption, szWhy, kUsage);
    return 2;
}

// Reads the options into the frame script and what the run writes: -1 when
// the run goes on, else the status to end with at once (0 after --help, 2
// for a bad option or value).
static int ParseArguments(int argc, char** argv, seams::FrameScript& script, Output& output)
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
    char szWhy[256];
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
            output.sOut = optarg;
            break;
        case kFrames:
            if (!seams::ParseFrameList(optarg, &script, szWhy, sizeof szWhy))
                return RefuseList("--frames", szWhy);
            break;
        case kTickStart:
        case kTickStep:
            if (!platform::os::ParseWholeNumber(optarg, 0, kMaxTick, &n))
                return Refuse(iOption == kTickStart ? "--tick-start" : "--tick-step", optarg,
                              "a tick count from 0 to 4294967295");
            (iOption == kTickStart ? script.dwTickStart : script.dwTickStep) =
                static_cast<DWORD>(n);
            break;
        case kKeys:
            if (!seams::ParseKeySpans(optarg, &script, szWhy, sizeof szWhy))
                return RefuseList("--keys", szWhy);
            break;
        case kMedia:
            if (!platform::os::IsFolder(optarg))
                return Refuse("--media", optarg, "a folder");
            if (!seams::SetMediaFolder(optarg))
                return Refuse("--media", optarg, "a folder whose full path can be formed");
            break;
        case kIcons:
            output.sIcons = optarg;
            break;
        case kWindow:
            output.bWindow = true;
            break;
        case kIconCrop: {
            int i = 0;
            if (!ForEachItem(optarg, &sBad,
                             [&](const std::string& item) {
                                 if (i == 3 || !platform::os::ParseWholeNumber(
                                                   item.c_str(), i == 2 ? 1 : 0, 1u << 16, &n))
                                     return false;
                                 output.aiCrop[i++] = static_cast<int>(n);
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
    if (script.iFrames == 0)
        seams::ParseFrameList("1", &script, szWhy, sizeof szWhy);
    output.iLastFrame = seams::LastFrame(script);
    return -1;
}

// Runs the program's frame sequence to the last frame asked for, each frame
// written as it is presented; the status says whether every one was.
static int Run(seams::FrameScript& script, const Output& output)
{
    for (const std::string* pDir : {&output.sOut, &output.sIcons})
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

    seams::UseBackend(output.bWindow ? platform::Backend::Window : platform::Backend::Offscreen);
    seams::CaptureMessageBoxes(true);
    CXProgress progress("capture", output.iLastFrame);
    g_pProgress = &progress;
    script.pfnFrame = SaveFrame;
    script.pfnEveryFrame = StepProgress;
    seams::StartFrameScript(script);

    const int iStatus = WinMain(nullptr, nullptr, nullptr, 0);
    if (seams::MessageBoxCount() > 0)
        std::fprintf(stderr, "capture: the program showed \"%s\"\n", seams::LastMessageBoxText());
    if (script.iFrame < output.iLastFrame)
    {
        std::fprintf(stderr, "capture: the program ended after %u of %u frames\n", script.iFrame,
                     output.iLastFrame);
        return 1;
    }
    if (script.bFailed)
        return 1;
    return iStatus;
}

int main(int argc, char** argv)
{
    seams::FrameScript script;
    const int iStatus = ParseArguments(argc, argv, script, g_output);
    return iStatus >= 0 ? iStatus : Run(script, g_output);
}
