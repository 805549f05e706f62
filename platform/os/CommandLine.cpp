// The command line and the state of its options; a --frames run's times are
// FrameStatistics.cpp's.

#include "platform/os/CommandLine.h"

#include <getopt.h>

#include <cctype>
#include <cerrno>
#include <cstdarg>
#include <cstdlib>
#include <cstring>

#include "platform/os/Files.h"
#include "platform/os/FrameStatistics.h"

#ifndef SKERRY_VERSION
#define SKERRY_VERSION "unknown"
#endif

namespace
{

using platform::os::kMaxScale;
using platform::os::kProgramName;

// Enough for hours of frames, small enough that the room for their times
// (four bytes each, see StartFrameRun) is always there to take.
constexpr unsigned long long kMaxFrames = 10'000'000;

bool g_bVsync = false;
bool g_bFullscreen = false;
int g_iScale = 0;

enum OptionId
{
    kFrames = 1000,
    kMedia,
    kVsync,
    kFullscreen,
    kScale,
};

const option kOptions[] = {
    {"frames", required_argument, nullptr, kFrames},
    {"media", required_argument, nullptr, kMedia},
    {"vsync", no_argument, nullptr, kVsync},
    {"fullscreen", no_argument, nullptr, kFullscreen},
    {"scale", required_argument, nullptr, kScale},
    {"help", no_argument, nullptr, 'h'},
    {"version", no_argument, nullptr, 'V'},
    {nullptr, 0, nullptr, 0},
};

void PrintUsage(std::FILE* pOut)
{
    std::fprintf(pOut,
                 "Usage: %s [OPTION]...\n"
                 "A small real-time 3D scene: an island, moving water, a sky box, and a ball\n"
                 "you steer with the cursor keys while a camera follows it.\n"
                 "\n"
                 "  --frames N     run N frames, then end and print the frame-time figures\n"
                 "  --media DIR    load the images from DIR instead of looking for media/\n"
                 "  --vsync        present at the display's refresh rate, not as fast as possible\n"
                 "  --fullscreen   fill the screen; the picture is whole and centred in it\n"
                 "  --scale N      show each pixel of the picture as N x N (1 to 8); without\n"
                 "                 it, as the desktop is scaled (GDK_SCALE, Xft.dpi)\n"
                 "  -h, --help     show this help and end\n"
                 "  -V, --version  show the version and end\n"
                 "\n"
                 "Keys: the cursor keys move the ball, Space switches between solid and\n"
                 "wireframe, Escape ends the program (as does closing the window), and F11\n"
                 "or Alt+Enter switches between the window and the full screen.\n",
                 kProgramName);
}

// As GNU programs print theirs: the name, the version, who holds the
// copyright and under which licence, and the warranty there is not.
void PrintVersion(std::FILE* pOut)
{
    std::fprintf(pOut,
                 "%s %s\n"
                 "Copyright (C) 2026 The Skerry developers\n"
                 "License MIT: <https://spdx.org/licenses/MIT.html>\n"
                 "This is free software: you are free to change and redistribute it.\n"
                 "There is NO WARRANTY, to the extent permitted by law.\n",
                 kProgramName, SKERRY_VERSION);
}

// One line naming what was wrong and one pointing at --help, the GNU
// convention: the cause stays the last thing on the screen, not the usage.
[[gnu::format(printf, 3, 4)]] bool UsageError(std::FILE* pErr, int* piStatus, const char* szFormat,
                                              ...)
{
    std::fprintf(pErr, "%s: ", kProgramName);
    va_list args;
    va_start(args, szFormat);
    std::vfprintf(pErr, szFormat, args);
    va_end(args);
    std::fprintf(pErr, "\nTry '%s --help' for more information.\n", kProgramName);
    *piStatus = 2;
    return false;
}

} // namespace

namespace platform::os
{

bool ParseWholeNumber(const char* szText, unsigned long long iMin, unsigned long long iMax,
                      unsigned long long* piOut)
{
    if (szText == nullptr)
        return false;
    int iBase = 10;
    if (szText[0] == '0' && (szText[1] == 'x' || szText[1] == 'X'))
    {
        iBase = 16;
        szText += 2;
    }
    const unsigned char cFirst = static_cast<unsigned char>(szText[0]);
    if (iBase == 16 ? !std::isxdigit(cFirst) : !std::isdigit(cFirst))
        return false;
    errno = 0;
    char* pEnd = nullptr;
    const unsigned long long n = std::strtoull(szText, &pEnd, iBase);
    if (errno != 0 || *pEnd != '\0' || n < iMin || n > iMax)
        return false;
    *piOut = n;
    return true;
}

void ResetCommandLine()
{
    ResetFrameRun();
    g_bVsync = false;
    g_bFullscreen = false;
    g_iScale = 0;
    SetMediaFolder(nullptr);
}

bool ParseCommandLine(int argc, char** argv, std::FILE* pOut, std::FILE* pErr, int* piStatus)
{
    ResetCommandLine();
    *piStatus = 0;
    unsigned long long iFrames = 0;
    char szWhy[512];
    // 0 makes glibc's getopt start over, so a second parse sees all of argv;
    // the leading ':' reports a missing value apart from an unknown option.
    optind = 0;
    opterr = 0;
    int iOption;
    while ((iOption = getopt_long(argc, argv, ":hV", kOptions, nullptr)) != -1)
    {
        const char* szArg = argv[optind - 1];
        switch (iOption)
        {
        case 'h':
            PrintUsage(pOut);
            return false;
        case 'V':
            PrintVersion(pOut);
            return false;
        case kFrames:
            if (!ParseWholeNumber(optarg, 1, kMaxFrames, &iFrames))
                return UsageError(pErr, piStatus,
                                  "--frames wants a whole number from 1 to 10000000, not '%s'",
                                  optarg);
            break;
        case kMedia:
            // An empty name would resolve to the working folder, which is
            // not what anyone typing --media "$DIR" with DIR unset meant.
            if (optarg[0] == '\0')
                return UsageError(pErr, piStatus, "--media wants a folder, not an empty name");
            // Taken in full now, so it is never dropped later: a folder whose
            // full path cannot be formed, or that lacks any file the program
            // loads, is refused here by name.
            if (!UseMediaFolder(optarg, szWhy, sizeof szWhy))
                return UsageError(pErr, piStatus, "--media: '%s' %s", optarg, szWhy);
            break;
        case kVsync:
            g_bVsync = true;
            break;
        case kFullscreen:
            g_bFullscreen = true;
            break;
        case kScale: {
            unsigned long long iScale = 0;
            if (!ParseWholeNumber(optarg, 1, kMaxScale, &iScale))
                return UsageError(pErr, piStatus,
                                  "--scale wants a whole number from 1 to %d, not '%s'", kMaxScale,
                                  optarg);
            g_iScale = static_cast<int>(iScale);
            break;
        }
        case ':':
            return UsageError(pErr, piStatus, "option '%s' needs a value", szArg);
        default:
            if (optopt != 0 && std::strncmp(szArg, "--", 2) != 0)
            {
                const char szShort[] = {'-', static_cast<char>(optopt), '\0'};
                return UsageError(pErr, piStatus, "unknown option '%s'", szShort);
            }
            return UsageError(pErr, piStatus, "unknown option '%s'", szArg);
        }
    }
    if (optind < argc)
        return UsageError(pErr, piStatus, "unexpected argument '%s'", argv[optind]);

    if (iFrames != 0 && !StartFrameRun(static_cast<unsigned>(iFrames)))
    {
        std::fprintf(pErr, "%s: no memory to keep %llu frame times\n", kProgramName, iFrames);
        *piStatus = 1;
        return false;
    }
    return true;
}

bool WantsVsync()
{
    return g_bVsync;
}

bool WantsFullscreen()
{
    return g_bFullscreen;
}

int WantedScale()
{
    return g_iScale;
}

} // namespace platform::os
