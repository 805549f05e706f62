// A --frames run's frame times, taken as each frame is presented.

#include "platform/os/FrameStatistics.h"

#include <algorithm>
#include <ctime>
#include <memory>
#include <new>

namespace
{

// Holds one run's state in g_frames: arming allocates the array, starting the clock sets start and
// last alike, and each counted frame stores the milliseconds since last, then moves last on. The
// summary sorts those times and takes the run's seconds from start to last. The clock must start
// before the first count, or that frame is measured from a zero timespec.
struct FrameRun
{
    unsigned iWanted = 0; // 0: no --frames
    unsigned iDone = 0;
    std::unique_ptr<float[]> pMilliseconds;
    timespec start{};
    timespec last{};
};

FrameRun g_frames;

double Seconds(const timespec& from, const timespec& to)
{
    // The nanosecond difference may be negative: 1.9 s to 2.1 s gives 1 - 0.8 = 0.2.
    return static_cast<double>(to.tv_sec - from.tv_sec) +
           static_cast<double>(to.tv_nsec - from.tv_nsec) * 1e-9;
}

} // namespace

namespace platform::os
{

bool StartFrameRun(unsigned iFrames)
{
    g_frames.pMilliseconds.reset(new (std::nothrow) float[iFrames]);
    if (!g_frames.pMilliseconds)
        return false;
    g_frames.iWanted = iFrames;
    return true;
}

void ResetFrameRun()
{
    g_frames = FrameRun{};
}

bool RunsUnattended()
{
    return g_frames.iWanted != 0;
}

void StartFrameClock()
{
    clock_gettime(CLOCK_MONOTONIC, &g_frames.start);
    g_frames.last = g_frames.start;
}

bool CountPresentedFrame()
{
    // With no run armed this is 0 >= 0, so the null array is never indexed.
    if (g_frames.iDone >= g_frames.iWanted)
        return false;
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    g_frames.pMilliseconds[g_frames.iDone++] =
        static_cast<float>(1e3 * Seconds(g_frames.last, now));
    g_frames.last = now;
    return g_frames.iDone == g_frames.iWanted;
}

FrameFigures SummariseFrameTimes(float* pMilliseconds, unsigned n)
{
    if (n == 0)
        return {0, 0, 0};
    std::sort(pMilliseconds, pMilliseconds + n);
    const double fMedian =
        n % 2 != 0 ? pMilliseconds[n / 2]
                   : 0.5 * (static_cast<double>(pMilliseconds[n / 2 - 1]) + pMilliseconds[n / 2]);
    // Rounds 0.99 n up: n = 100 gives rank 99, n = 10 gives rank 10, the maximum. The ull keeps 99
    // * n from wrapping.
    const unsigned iRank99 = static_cast<unsigned>((99ull * n + 99) / 100);
    return {fMedian, pMilliseconds[iRank99 - 1], pMilliseconds[n - 1]};
}

void PrintFrameSummary(std::FILE* pOut)
{
    if (g_frames.iWanted == 0 || g_frames.iDone == 0)
        return;
    const unsigned n = g_frames.iDone;
    const double fSeconds = Seconds(g_frames.start, g_frames.last);
    // Sorts the run's own array, so presentation order is lost from here.
    const FrameFigures figures = SummariseFrameTimes(g_frames.pMilliseconds.get(), n);
    std::fprintf(
        pOut, "frames=%u seconds=%.3f mean_fps=%.1f median_ms=%.3f p99_ms=%.3f max_ms=%.3f\n", n,
        fSeconds, fSeconds > 0 ? n / fSeconds : 0.0, figures.fMedian, figures.f99th, figures.fMax);
}

} // namespace platform::os
