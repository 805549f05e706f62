// Preloaded into a program by bench/framerate.sh: counts the frames the
// program hands the X server, whatever draws them, and at exit writes one line
// of key=value pairs to the file FRAMECOUNT_OUT names.
//
// Mesa's software GLX path presents a swap as one image put into the window:
// XShmPutImage where the server shares memory with the client (Xvfb does),
// XPutImage where it cannot. Both are counted, but not every put is a frame:
// a toolkit puts its cursors' images into pixmaps with XPutImage too (one
// engine puts 72 at start-up). So the puts are counted by the drawable they go
// to, and the frames are those of the drawable that took the most: the window.
// For it the line gives the monotonic time, the CPU the whole process has
// used (user + system, every thread) and its context switches (voluntary +
// involuntary) at its first and its last frame, so the figures between them
// leave out start-up and shut-down, and the same at exit.
//
// Only the process that counted writes: a child it forks or runs inherits the
// preload and the variable, and must not overwrite the line with its own.
// A program that presented nothing, or ends through _exit, writes no file.

#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <mutex>

#include "tools/ImagePuts.h"

namespace
{

struct Sample
{
    double fWall; // s, CLOCK_MONOTONIC
    double fCpu;  // s
    long iSwitches;
};

struct Target
{
    unsigned long drawable;
    long iPuts;
    Sample first;
    Sample last;
};

// Enough for the window and the few pixmaps put into at any one time; a new
// drawable beyond them takes the place of the one with the fewest puts, so
// the window, once it has taken more than any pixmap, is never the one
// forgotten (bench/framerate.sh refuses a run whose count falls short).
constexpr int kTargets = 8;

std::mutex g_mutex;
long g_iShmPuts = 0;
long g_iPuts = 0;
pid_t g_counter = 0;
Target g_targets[kTargets];
int g_iTargets = 0;

double Seconds(const timeval& tv)
{
    return static_cast<double>(tv.tv_sec) + static_cast<double>(tv.tv_usec) * 1e-6;
}

// About a microsecond a frame, with the software renderer's threads running:
// the same small cost in every program measured.
Sample Now()
{
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    rusage ru;
    getrusage(RUSAGE_SELF, &ru);
    return {static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9,
            Seconds(ru.ru_utime) + Seconds(ru.ru_stime), ru.ru_nvcsw + ru.ru_nivcsw};
}

Target& TargetOf(unsigned long drawable, const Sample& now)
{
    Target* pFewest = g_targets;
    for (int i = 0; i < g_iTargets; ++i)
    {
        if (g_targets[i].drawable == drawable)
            return g_targets[i];
        if (g_targets[i].iPuts < pFewest->iPuts)
            pFewest = &g_targets[i];
    }
    Target& target = g_iTargets < kTargets ? g_targets[g_iTargets++] : *pFewest;
    target = {drawable, 0, now, now};
    return target;
}

void Count(unsigned long drawable, long& iByCall)
{
    const Sample now = Now();
    std::lock_guard lock(g_mutex);
    g_counter = getpid();
    ++iByCall;
    Target& target = TargetOf(drawable, now);
    ++target.iPuts;
    target.last = now;
}

const Target* Window()
{
    const Target* pMost = nullptr;
    for (int i = 0; i < g_iTargets; ++i)
        if (pMost == nullptr || g_targets[i].iPuts > pMost->iPuts)
            pMost = &g_targets[i];
    return pMost;
}

// Run by the loader at exit, after the program's own destructors and those of
// every library loaded after the preload, so the CPU at exit includes their
// shut-down.
__attribute__((destructor)) void WriteCounts()
{
    const char* szPath = std::getenv("FRAMECOUNT_OUT");
    std::lock_guard lock(g_mutex);
    const Target* pWindow = Window();
    if (szPath == nullptr || pWindow == nullptr || g_counter != getpid())
        return;
    const Sample end = Now();
    FILE* pFile = std::fopen(szPath, "w");
    if (pFile == nullptr)
    {
        std::fprintf(stderr, "framecount: cannot write %s\n", szPath);
        return;
    }
    std::fprintf(pFile,
                 "frames=%ld window=0x%lx shm_puts=%ld puts=%ld first_s=%.6f last_s=%.6f "
                 "exit_s=%.6f cpu_first_s=%.6f cpu_last_s=%.6f cpu_exit_s=%.6f "
                 "switches_first=%ld switches_last=%ld switches_exit=%ld\n",
                 pWindow->iPuts, pWindow->drawable, g_iShmPuts, g_iPuts, pWindow->first.fWall,
                 pWindow->last.fWall, end.fWall, pWindow->first.fCpu, pWindow->last.fCpu, end.fCpu,
                 pWindow->first.iSwitches, pWindow->last.iSwitches, end.iSwitches);
    if (std::fclose(pFile) != 0)
        std::fprintf(stderr, "framecount: cannot write %s\n", szPath);
}

} // namespace

void OnImagePut(unsigned long drawable, const void*, int, int, unsigned, unsigned, bool bShared)
{
    Count(drawable, bShared ? g_iShmPuts : g_iPuts);
}
