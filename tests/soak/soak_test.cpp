// A long run of the real program offscreen: scripted keys, a simulated clock
// that starts 10 s before the 32-bit tick counter wraps, 16 ms a frame. After
// every frame the frame-rate counter and the wave clock must hold exactly what
// their unsigned comparisons give; memory must stay flat after warm-up; and
// the run must end with every device object released.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <malloc.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>

#include "app/Shell.h"
#include "platform/api/Win32.h"
#include "platform/seams/TestSeams.h"
#include "tests/support/CountingNew.h"
#include "tools/Progress.h"
#include "water/CXSurface.h"

namespace
{

constexpr DWORD kTickStart = 0xFFFFFFFFu - 10000u + 1u; // wraps to 0 after 10,000 ms
constexpr DWORD kTickStep = 16;
constexpr unsigned kWarmUpFrames = 1000;
constexpr long kRssSlack = 1024 * 1024;
// Under AddressSanitizer the resident size is mostly its quarantine of freed
// blocks, which rises and falls by tens of megabytes on its own; under
// ThreadSanitizer it takes the shadow of every page touched, and grows with
// the history it keeps of each thread.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool kRssIsTheProgramsOwn = false;
#elif defined(__has_feature)
constexpr bool kRssIsTheProgramsOwn =
    !__has_feature(address_sanitizer) && !__has_feature(thread_sanitizer);
#else
constexpr bool kRssIsTheProgramsOwn = true;
#endif

struct Resident
{
    long iTotal = 0;
    // Less the pages that map files (the code of the program, its libraries
    // and the GL driver): those the kernel drops and reads back as memory
    // grows tight elsewhere, so they rise and fall with the machine's load.
    long iAnonymous = 0;
    // Bytes the C heap has handed out and not had back, in every arena: what
    // the program and its libraries (the GL driver's included) hold.
    long iHeapInUse = 0;
};

// Read with plain system calls: a stream would allocate, and be counted.
Resident ResidentNow()
{
    char szStatm[128] = {};
    const int fd = open("/proc/self/statm", O_RDONLY);
    if (fd < 0)
        return {};
    const ssize_t n = read(fd, szStatm, sizeof szStatm - 1);
    close(fd);
    long iPages = 0, iResident = 0, iShared = 0;
    if (n <= 0 || std::sscanf(szStatm, "%ld %ld %ld", &iPages, &iResident, &iShared) != 3)
        return {};
    const long iPage = sysconf(_SC_PAGESIZE);
    const struct mallinfo2 heap = mallinfo2();
    return {iResident * iPage, (iResident - iShared) * iPage,
            static_cast<long>(heap.uordblks + heap.hblkhd)};
}

// The keys held in frame f, repeating every 1,000 frames: straight on, then
// the three turns (the ball runs right, back towards the camera, and left,
// so the camera swings all the way round), a diagonal, opposite keys
// together, a rest, and Space for one frame twice (into wireframe and out).
// The first period takes every path and every view, so that the memory after
// it is the program's working set: the GL driver builds code and data of its
// own the first time a state or a face of the sky is drawn.
void HoldKeysFor(unsigned f)
{
    const unsigned p = f % 1000;
    seams::ReleaseAllKeys();
    seams::SetKeyDown(VK_UP, p < 200 || (p >= 800 && p < 900));
    seams::SetKeyDown(VK_RIGHT, (p >= 200 && p < 400) || (p >= 900 && p < 910));
    seams::SetKeyDown(VK_DOWN, p >= 400 && p < 600);
    seams::SetKeyDown(VK_LEFT, (p >= 600 && p < 900) || (p >= 900 && p < 910));
    seams::SetKeyDown(VK_SPACE, p == 150 || p == 350);
}

// The two clocks as their rules define them, stepped with the same ticks.
struct ClockRules
{
    DWORD dwNextTick = 0, dwFrameCount = 0, dwShown = 0;
    float fPhase = 1.0f;
    DWORD dwNextWaveTick = 0;
    bool bWindowEnded = false, bPhaseStepped = false;

    void Frame(DWORD now)
    {
        bPhaseStepped = dwNextWaveTick < now; // the water updates before the text
        if (bPhaseStepped)
        {
            dwNextWaveTick = now + 100;
            fPhase = fPhase + 0.06f;
        }
        bWindowEnded = dwNextTick < now;
        if (bWindowEnded)
        {
            dwNextTick = now + 1000;
            dwShown = dwFrameCount;
            dwFrameCount = 0;
        }
        dwFrameCount += 1;
    }
};

struct Soak
{
    unsigned iFrames = 0;
    unsigned iLastFrame = 0;
    DWORD dwTick = kTickStart;
    ClockRules rules;
    unsigned iMismatches = 0;
    // The program's heap allocations (every C++ one is counted) from the end
    // of the warm-up to the end of the last frame.
    long iNewsAtWarmUp = 0, iNewsAtEnd = 0;
    Resident warm, end;
    long iRssPeak = 0;
    long aRssSamples[11] = {}; // from the warm-up to the end, in tenths
    // Around the wrap: window ends and phase steps in the last 1000 and 100
    // ms before it, and the longest run of frames without either after it.
    unsigned iEarlyWindowEnds = 0, iEarlyPhaseSteps = 0;
    unsigned iLongestWithoutWindowEnd = 0, iLongestWithoutPhaseStep = 0;
    unsigned iSinceWindowEnd = 0, iSincePhaseStep = 0;
    CXProgress* pProgress = nullptr; // a line every few seconds of a long run
};

void OnPresent(void* pContext)
{
    Soak& soak = *static_cast<Soak*>(pContext);
    ++soak.iFrames;
    const DWORD now = soak.dwTick;
    soak.rules.Frame(now);
    const CXSurface::WaveClock wave = CXSurface::GetWaveClock();
    if (frame_rate_state::NextTick() != soak.rules.dwNextTick ||
        frame_rate_state::FrameCount() != soak.rules.dwFrameCount ||
        frame_rate_state::ShownFrameRate() != soak.rules.dwShown ||
        wave.dwNextTick != soak.rules.dwNextWaveTick || wave.fPhase != soak.rules.fPhase)
    {
        if (soak.iMismatches++ == 0)
            ADD_FAILURE() << "frame " << soak.iFrames << " at tick " << now
                          << ": the clocks differ from their rules";
    }

    const bool bBeforeWrap = now >= kTickStart;
    if (bBeforeWrap && now > 0xFFFFFFFFu - 1000u && soak.rules.bWindowEnded)
        ++soak.iEarlyWindowEnds;
    if (bBeforeWrap && now > 0xFFFFFFFFu - 100u && soak.rules.bPhaseStepped)
        ++soak.iEarlyPhaseSteps;
    soak.iSinceWindowEnd = soak.rules.bWindowEnded ? 0 : soak.iSinceWindowEnd + 1;
    soak.iSincePhaseStep = soak.rules.bPhaseStepped ? 0 : soak.iSincePhaseStep + 1;
    if (!bBeforeWrap)
    {
        soak.iLongestWithoutWindowEnd =
            std::max(soak.iLongestWithoutWindowEnd, soak.iSinceWindowEnd);
        soak.iLongestWithoutPhaseStep =
            std::max(soak.iLongestWithoutPhaseStep, soak.iSincePhaseStep);
    }

    if (soak.iFrames >= kWarmUpFrames)
    {
        const Resident now = ResidentNow();
        const long iRss = now.iTotal;
        if (soak.iFrames == kWarmUpFrames)
        {
            seams::FinishRendering();
            soak.warm = now;
            soak.iNewsAtWarmUp = countingnew::g_iNews;
        }
        if (soak.iFrames == soak.iLastFrame)
        {
            seams::FinishRendering();
            soak.iNewsAtEnd = countingnew::g_iNews;
        }
        soak.end = now;
        soak.iRssPeak = std::max(soak.iRssPeak, iRss);
        const unsigned iSpan = soak.iLastFrame - kWarmUpFrames;
        const unsigned iDone = soak.iFrames - kWarmUpFrames;
        if (iDone * 10ull % iSpan == 0)
            soak.aRssSamples[iDone * 10ull / iSpan] = iRss;
    }

    soak.pProgress->Step(soak.iFrames);
    soak.dwTick = now + kTickStep; // modulo 2^32, as the counter wraps
    seams::SetTickCount(soak.dwTick);
    HoldKeysFor(soak.iFrames + 1);
    if (soak.iFrames >= soak.iLastFrame)
        seams::SetKeyDown(VK_ESCAPE, true);
}

unsigned FramesToRun()
{
    const char* sz = std::getenv("SKERRY_SOAK_FRAMES");
    const unsigned long n = sz != nullptr ? std::strtoul(sz, nullptr, 10) : 0;
    return n > kWarmUpFrames ? static_cast<unsigned>(n) : 5000u;
}

} // namespace

TEST(Soak, ClocksFollowTheirRulesAcrossTheWrapAndMemoryStaysFlat)
{
    static Soak soak; // large enough to keep off the stack, and the hook's
    soak.iLastFrame = FramesToRun();
    // glibc raises its mmap threshold past any large block once freed, and
    // from then on keeps such blocks' pages in the heap: a single transient
    // 1 MiB buffer of the GL driver then shows as 1 MiB more resident for
    // good, at whatever frame the driver first frees one. Pinned at its
    // default, the resident size tells what is held, not that history.
    mallopt(M_MMAP_THRESHOLD, 128 * 1024);
    // SKERRY_SOAK_NULL=1 runs on the null device: the program without the driver.
    seams::UseBackend(std::getenv("SKERRY_SOAK_NULL") ? platform::Backend::Null
                                                      : platform::Backend::Offscreen);
    seams::UseSimulatedClock(true);
    seams::UseSimulatedKeys(true);
    seams::CaptureMessageBoxes(true);
    seams::SetMediaFolder(SKERRY_SOURCE_MEDIA);
    seams::SetTickCount(soak.dwTick);
    HoldKeysFor(1);
    CXProgress progress("soak", soak.iLastFrame);
    soak.pProgress = &progress;
    seams::SetPresentHook(OnPresent, &soak);

    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(WinMain(nullptr, nullptr, nullptr, 0), 0);
    const double fSeconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_EQ(seams::LiveDeviceObjects(), 0);
    EXPECT_EQ(seams::MessageBoxCount(), 0);

    EXPECT_EQ(soak.iFrames, soak.iLastFrame);
    EXPECT_EQ(soak.iMismatches, 0u);
    // Once an end tick wraps to a small number, every frame up to the wrap
    // ends a window (or steps the phase): more than one in the last 1000 ms
    // (or 100 ms) shows the clock really crossed the wrap.
    EXPECT_GT(soak.iEarlyWindowEnds, 1u);
    EXPECT_GT(soak.iEarlyPhaseSteps, 1u);
    // After it, the usual cadence and no stall: a window ends once its 1000 ms
    // have strictly passed (63 frames of 16 ms), a phase step after 101 ms (7).
    EXPECT_LE(soak.iLongestWithoutWindowEnd, 63u);
    EXPECT_LE(soak.iLongestWithoutPhaseStep, 7u);
    // The memory the program and its libraries hold stays within 1 MiB of
    // where the warm-up left it. The total also counts file pages, which the
    // line below reports but does not judge.
    if (kRssIsTheProgramsOwn)
    {
        EXPECT_LE(std::labs(soak.end.iAnonymous - soak.warm.iAnonymous), kRssSlack);
    }
    const long iNews = soak.iNewsAtEnd - soak.iNewsAtWarmUp;
    EXPECT_EQ(iNews, 0) << "frames after the warm-up allocated on the heap";

    std::printf("soak: %u frames in %.1f s (%.2f ms a frame)\n", soak.iFrames, fSeconds,
                1000.0 * fSeconds / soak.iFrames);
    std::printf("soak: RSS after %u frames %ld KiB, at the end %ld KiB (%+ld KiB), peak %ld "
                "KiB; without file pages %ld KiB, at the end %ld KiB (%+ld KiB)\n",
                kWarmUpFrames, soak.warm.iTotal / 1024, soak.end.iTotal / 1024,
                (soak.end.iTotal - soak.warm.iTotal) / 1024, soak.iRssPeak / 1024,
                soak.warm.iAnonymous / 1024, soak.end.iAnonymous / 1024,
                (soak.end.iAnonymous - soak.warm.iAnonymous) / 1024);
    std::printf("soak: C heap in use after %u frames %ld KiB, at the end %ld KiB (%+ld KiB)\n",
                kWarmUpFrames, soak.warm.iHeapInUse / 1024, soak.end.iHeapInUse / 1024,
                (soak.end.iHeapInUse - soak.warm.iHeapInUse) / 1024);
    std::printf("soak: RSS in KiB from the warm-up to the end, in tenths:");
    for (long iRss : soak.aRssSamples)
        std::printf(" %ld", iRss / 1024);
    std::printf("\n");
    std::printf("soak: in the last 1000 ms before the wrap %u window ends, in the last 100 ms %u "
                "phase steps; after it at most %u frames between window ends and %u between phase "
                "steps; %u "
                "clock mismatches; %ld heap allocations after the warm-up\n",
                soak.iEarlyWindowEnds, soak.iEarlyPhaseSteps, soak.iLongestWithoutWindowEnd,
                soak.iLongestWithoutPhaseStep, soak.iMismatches, iNews);
}
