// The command line and the state of its options.

#include "platform/CommandLine.h"

#include <getopt.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>
#include <new>

#include "platform/Files.h"

#ifndef SKERRY_VERSION
#define SKERRY_VERSION "unknown"
#endif

namespace
{

using platform::kProgramName;

// Enough for hours of frames, small enough that the room for their times
// (four bytes each) is always there to take.
constexpr unsigned long long kMaxFrames = 10'000'000;

// The state of a --frames run. pMilliseconds has room for iWanted times, of which the first iDone
// are filled; start to last spans exactly the counted frames.
struct FrameRun
{
    unsigned iWanted = 0; // 0: no --frames
    unsigned iDone = 0;
    std::unique_ptr<float[]> pMilliseconds;
    timespec start{};
    timespec last{};
};

FrameRun g_frames;
bool g_bVsync = false;
bool g_bFullscreen = false;

// Numbered from 1000 so that no id equals a character getopt_long returns, such as 'h', 'V', ':'
// or '?'.
enum OptionId
{
    kFrames = 1000,
    kMedia,
    kVsync,
    kFullscreen,
};

// --help and --version return their short letters, so one case serves both spellings. The row of
// zeros ends the table for getopt_long.
const option kOptions[] = {
    {"frames", required_argument, nullptr, kFrames},
    {"media", required_argument, nullptr, kMedia},
    {"vsync", no_argument, nullptr, kVsync},
    {"fullscreen", no_argument, nullptr, kFullscreen},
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
                 "  --fullscreen   fill the desktop; the picture is scaled as in a resized window\n"
                 "  -h, --help     show this help and end\n"
                 "  -V, --version  show the version and end\n"
                 "\n"
                 "Keys: the cursor keys move the ball, Space switches between solid and\n"
                 "wireframe, Escape ends the program (as does closing the window).\n",
                 kProgramName);
}

// One line naming what was wrong, then the usage, as a shell user expects.
[[gnu::format(printf, 3, 4)]] bool UsageError(std::FILE* pErr, int* piStatus, const char* szFormat,
                                              ...)
{
    std::fprintf(pErr, "%s: ", kProgramName);
    va_list args;
    va_start(args, szFormat);
    std::vfprintf(pErr, szFormat, args);
    va_end(args);
    std::fputc('\n', pErr);
    PrintUsage(pErr);
    *piStatus = 2;
    // Always false, so the parser can return this call directly. Status 2 marks a usage error,
    // apart from the 1 for lack of memory.
    return false;
}

// The nanosecond difference may be negative and still adds up: from 1.9 s to 2.1 s is 1 - 0.8 =
// 0.2.
double Seconds(const timespec& from, const timespec& to)
{
    return static_cast<double>(to.tv_sec - from.tv_sec) +
           static_cast<double>(to.tv_nsec - from.tv_nsec) * 1e-9;
}

} // namespace

namespace platform
{

// Takes decimal, or hexadecimal after 0x: "010" is 10 and "0x10" is 16. The limits are inclusive,
// and *piOut is written only on success.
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
    // strtoull would skip leading blanks and accept a sign, turning "-1" into a huge value, so the
    // first character must already be a digit. This also refuses empty text. The cast matters
    // because the ctype tests are undefined for negative char values.
    const unsigned char cFirst = static_cast<unsigned char>(szText[0]);
    if (iBase == 16 ? !std::isxdigit(cFirst) : !std::isdigit(cFirst))
        return false;
    // strtoull sets errno on overflow but never clears it, so an old error would otherwise refuse
    // a good number. The test of *pEnd refuses trailing text, as in "12abc".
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
    // Assigning a fresh record also frees the previous run's array of times.
    g_frames = FrameRun{};
    g_bVsync = false;
    g_bFullscreen = false;
    platform::SetMediaFolder(nullptr);
}

// True means go on and run. False means end with *piStatus: 0 after help or version, 2 for a usage
// error, 1 when there is no room for the times. Options act in the order getopt_long delivers
// them, so the first one that ends the parse decides.
bool ParseCommandLine(int argc, char** argv, std::FILE* pOut, std::FILE* pErr, int* piStatus)
{
    ResetCommandLine();
    *piStatus = 0;
    unsigned long long iFrames = 0;
    char szWhy[512];
    // 0 makes glibc's getopt start over, so a second parse sees all of argv;
    // the leading ':' reports a missing value apart from an unknown option.
    optind = 0;
    // Silences getopt's own messages; UsageError does the reporting.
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
            std::fprintf(pOut, "%s %s\n", kProgramName, SKERRY_VERSION);
            return false;
        case kFrames:
            if (!ParseWholeNumber(optarg, 1, kMaxFrames, &iFrames))
                return UsageError(pErr, piStatus,
                                  "--frames wants a whole number from 1 to 10000000, not '%s'",
                                  optarg);
            break;
        case kMedia:
            // Taken in full now, so it is never dropped later: a folder whose
            // full path cannot be formed, or that lacks any file the program
            // loads, is refused here by name.
            if (!platform::UseMediaFolder(optarg, szWhy, sizeof szWhy))
                return UsageError(pErr, piStatus, "--media: '%s' %s", optarg, szWhy);
            break;
        case kVsync:
            g_bVsync = true;
            break;
        case kFullscreen:
            g_bFullscreen = true;
            break;
        case ':':
            return UsageError(pErr, piStatus, "option '%s' needs a value", szArg);
        default:
            // optopt is 0 for an unknown long option. It holds an id such as 1002 when a long
            // option gets a value it does not take, and the prefix test keeps that from being cast
            // to a character.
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

    if (iFrames != 0)
    {
        // Allocated only once the whole line has parsed, so a repeated --frames costs one array,
        // of the last count. At the limit that is 40,000,000 bytes. The elements start unset; only
        // those already counted are read.
        g_frames.pMilliseconds.reset(new (std::nothrow) float[iFrames]);
        if (!g_frames.pMilliseconds)
        {
            std::fprintf(pErr, "%s: no memory to keep %llu frame times\n", kProgramName, iFrames);
            *piStatus = 1;
            return false;
        }
        // Set only after the array exists: a nonzero iWanted is what lets CountPresentedFrame
        // write into it.
        g_frames.iWanted = static_cast<unsigned>(iFrames);
        StartFrameClock();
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

bool RunsUnattended()
{
    return g_frames.iWanted != 0;
}

// Sets both times, so the first frame is measured from here. Calling it again before the first
// frame leaves the time up to then out of the figures.
void StartFrameClock()
{
    clock_gettime(CLOCK_MONOTONIC, &g_frames.start);
    g_frames.last = g_frames.start;
}

// True exactly once, on the frame that completes the run. Without --frames both counts are 0, so
// it returns before touching the clock or the null array.
bool CountPresentedFrame()
{
    if (g_frames.iDone >= g_frames.iWanted)
        return false;
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    g_frames.pMilliseconds[g_frames.iDone++] =
        static_cast<float>(1e3 * Seconds(g_frames.last, now));
    g_frames.last = now;
    return g_frames.iDone == g_frames.iWanted;
}

// Sorts the caller's array in place, so the order of the frames is lost. An even count takes the
// mean of the two middle times as its median.
FrameFigures SummariseFrameTimes(float* pMilliseconds, unsigned n)
{
    if (n == 0)
        return {0, 0, 0};
    std::sort(pMilliseconds, pMilliseconds + n);
    const double fMedian =
        n % 2 != 0 ? pMilliseconds[n / 2]
                   : 0.5 * (static_cast<double>(pMilliseconds[n / 2 - 1]) + pMilliseconds[n / 2]);
    // The nearest rank, 99 % of n rounded up and counted from 1: 100 frames give rank 99, while 10
    // give rank 10, the maximum. The 64-bit product cannot overflow.
    const unsigned iRank99 = static_cast<unsigned>((99ull * n + 99) / 100);
    return {fMedian, pMilliseconds[iRank99 - 1], pMilliseconds[n - 1]};
}

// Uses the frames counted so far, so a run ended early still gets its figures; with none counted
// it prints nothing.
void PrintFrameSummary(std::FILE* pOut)
{
    if (g_frames.iWanted == 0 || g_frames.iDone == 0)
        return;
    const unsigned n = g_frames.iDone;
    const double fSeconds = Seconds(g_frames.start, g_frames.last);
    const FrameFigures figures = SummariseFrameTimes(g_frames.pMilliseconds.get(), n);
    std::fprintf(
        pOut, "frames=%u seconds=%.3f mean_fps=%.1f median_ms=%.3f p99_ms=%.3f max_ms=%.3f\n", n,
        fSeconds, fSeconds > 0 ? n / fSeconds : 0.0, figures.fMedian, figures.f99th, figures.fMax);
}

} // namespace platform
