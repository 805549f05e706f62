// Frame-rate measurement of the real program next to a bare loop.
//
//   framebench scene FRAMES   the program's own frame sequence (WinMain), in a
//                             window, ended by Escape after FRAMES frames
//   framebench empty FRAMES   a window of the same size and a device that only
//                             clears and presents
//   framebench bare FRAMES    the floor: an SDL window of the same size with
//                             SDL's own GL context, a clear and a swap a frame
//
// Prints one line of key=value pairs: frames, seconds, fps, CPU milliseconds
// per frame of the main thread, of the device's render thread (named
// skerry-render) and of the whole process, peak resident KiB, and the
// wall-clock time of the first presented frame.

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <sys/resource.h>
#include <unistd.h>

#include "platform/api/D3D8.h"
#include "platform/api/Win32.h"
#include "platform/os/CommandLine.h"
#include "platform/seams/TestSeams.h"
#include "tools/WindowHarness.h"

namespace
{

double Clock(clockid_t id)
{
    timespec ts;
    clock_gettime(id, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

double ProcessCpu()
{
    rusage ru;
    getrusage(RUSAGE_SELF, &ru);
    return static_cast<double>(ru.ru_utime.tv_sec + ru.ru_stime.tv_sec) +
           static_cast<double>(ru.ru_utime.tv_usec + ru.ru_stime.tv_usec) * 1e-6;
}

// CPU seconds of this process's threads called szName, from /proc (clock-tick
// resolution, ample over thousands of frames); 0 if there is none.
double ThreadCpuNamed(const char* szName)
{
    DIR* pTasks = opendir("/proc/self/task");
    if (pTasks == nullptr)
        return 0;
    double fSeconds = 0;
    while (dirent* pEntry = readdir(pTasks))
    {
        if (pEntry->d_name[0] == '.')
            continue;
        char szPath[320], szComm[32] = "";
        std::snprintf(szPath, sizeof szPath, "/proc/self/task/%s/comm", pEntry->d_name);
        if (FILE* pFile = std::fopen(szPath, "r"))
        {
            if (std::fgets(szComm, sizeof szComm, pFile) == nullptr)
                szComm[0] = '\0';
            std::fclose(pFile);
        }
        szComm[std::strcspn(szComm, "\n")] = '\0';
        if (std::strcmp(szComm, szName) != 0)
            continue;
        std::snprintf(szPath, sizeof szPath, "/proc/self/task/%s/stat", pEntry->d_name);
        if (FILE* pFile = std::fopen(szPath, "r"))
        {
            char szStat[1024] = "";
            if (std::fgets(szStat, sizeof szStat, pFile) != nullptr)
            {
                // Fields after the parenthesised name: state is 3rd, utime 14th, stime 15th.
                const char* p = std::strrchr(szStat, ')');
                unsigned long iUser = 0, iSystem = 0;
                if (p != nullptr &&
                    std::sscanf(p + 1, " %*c %*d %*d %*d %*d %*d %*u %*u %*u %*u %*u %lu %lu",
                                &iUser, &iSystem) == 2)
                    fSeconds += static_cast<double>(iUser + iSystem) /
                                static_cast<double>(sysconf(_SC_CLK_TCK));
            }
            std::fclose(pFile);
        }
    }
    closedir(pTasks);
    return fSeconds;
}

constexpr const char* kRenderThread = "skerry-render";

// The first frames warm caches and settle the driver; measure after them.
constexpr unsigned kWarmUp = 20;

struct Meter
{
    unsigned iTarget = 0;
    unsigned iFrames = 0;
    double fFirstPresent = 0; // CLOCK_REALTIME
    double fWall0 = 0, fThread0 = 0, fRender0 = 0, fProcess0 = 0;
    double fWall1 = 0, fThread1 = 0, fRender1 = 0, fProcess1 = 0;
    // Frames between the program reading the keys for a frame and that frame
    // on screen, summed over the measured frames: the frame itself, and those
    // handed over before it and not yet shown.
    double fLatencySum = 0;

    // True when the run is complete.
    bool Count()
    {
        ++iFrames;
        // The next frame reads the keys now.
        if (iFrames >= kWarmUp && iFrames < kWarmUp + iTarget)
            fLatencySum += static_cast<double>(iFrames + 1 - seams::FramesShown());
        if (iFrames == 1)
            fFirstPresent = Clock(CLOCK_REALTIME);
        if (iFrames == kWarmUp)
        {
            fWall0 = Clock(CLOCK_MONOTONIC);
            fThread0 = Clock(CLOCK_THREAD_CPUTIME_ID);
            fRender0 = ThreadCpuNamed(kRenderThread);
            fProcess0 = ProcessCpu();
        }
        if (iFrames == kWarmUp + iTarget)
        {
            fWall1 = Clock(CLOCK_MONOTONIC);
            fThread1 = Clock(CLOCK_THREAD_CPUTIME_ID);
            fRender1 = ThreadCpuNamed(kRenderThread);
            fProcess1 = ProcessCpu();
            return true;
        }
        return false;
    }

    void Print(const char* szMode) const
    {
        rusage ru;
        getrusage(RUSAGE_SELF, &ru);
        const double fSeconds = fWall1 - fWall0;
        std::printf("mode=%s frames=%u seconds=%.4f fps=%.1f main_cpu_ms=%.4f render_cpu_ms=%.4f "
                    "total_cpu_ms=%.4f peak_rss_kib=%ld first_present=%.6f latency_frames=%.2f\n",
                    szMode, iTarget, fSeconds, iTarget / fSeconds,
                    1e3 * (fThread1 - fThread0) / iTarget, 1e3 * (fRender1 - fRender0) / iTarget,
                    1e3 * (fProcess1 - fProcess0) / iTarget, ru.ru_maxrss, fFirstPresent,
                    fLatencySum / iTarget);
    }
};

Meter g_meter;

void OnScenePresent(void*)
{
    if (g_meter.Count())
        seams::SetKeyDown(VK_ESCAPE, true);
}

bool OnBareFrame(void*)
{
    return !g_meter.Count();
}

LRESULT BareWndProc(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam)
{
    if (uMsg == WM_DESTROY)
    {
        PostQuitMessage(0);
        return 0;
    }
    return DefWindowProcA(hWnd, uMsg, wParam, lParam);
}

int RunEmpty()
{
    harness::Window window;
    if (!harness::Open("framebench", BareWndProc, &window))
        return 1;
    ShowWindow(window.hWnd, SW_SHOWDEFAULT);
    harness::Loop(window, [](IDirect3DDevice8* pDevice) {
        pDevice->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, kFrameClearColour, 1.0f, 0);
        pDevice->BeginScene();
        pDevice->EndScene();
        pDevice->Present(nullptr, nullptr, nullptr, nullptr);
        return !g_meter.Count();
    });
    harness::Close(window);
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    const char szUsage[] =
        "Usage: framebench scene|empty|bare FRAMES\n"
        "  scene FRAMES   the program's own frame sequence in a window, ended by Escape\n"
        "                 after FRAMES measured frames\n"
        "  empty FRAMES   a window of the same size whose device only clears and presents\n"
        "  bare FRAMES    the floor: a bare SDL2 + GL window of that size clearing and swapping\n"
        "Prints one line of key=value figures. Needs a display (bench/framerate.sh starts\n"
        "one). The first 20 frames are not measured.\n";
    if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0))
    {
        std::fputs(szUsage, stdout);
        return 0;
    }
    const bool bMode =
        argc >= 2 && (std::strcmp(argv[1], "scene") == 0 || std::strcmp(argv[1], "empty") == 0 ||
                      std::strcmp(argv[1], "bare") == 0);
    if (!bMode || argc != 3)
    {
        if (argc < 2)
            std::fprintf(stderr, "framebench: no mode given\n%s", szUsage);
        else if (!bMode)
            std::fprintf(stderr, "framebench: unknown mode '%s'\n%s", argv[1], szUsage);
        else
            std::fprintf(stderr,
                         "framebench: wants two arguments, a mode and a frame count; got %d\n%s",
                         argc - 1, szUsage);
        return 2;
    }
    unsigned long long iFrames = 0;
    if (!platform::os::ParseWholeNumber(argv[2], 1, 10'000'000, &iFrames))
    {
        std::fprintf(stderr,
                     "framebench: FRAMES wants a whole number from 1 to 10000000, not '%s'\n%s",
                     argv[2], szUsage);
        return 2;
    }
    g_meter.iTarget = static_cast<unsigned>(iFrames);

    int iStatus;
    if (std::strcmp(argv[1], "empty") == 0)
        iStatus = RunEmpty();
    else if (std::strcmp(argv[1], "bare") == 0)
        iStatus = seams::RunBareClearAndSwap(600, 600, OnBareFrame, nullptr) ? 0 : 1;
    else
    {
        // Real clock, real window; only Escape comes from the meter.
        seams::UseSimulatedKeys(true);
        seams::SetPresentHook(OnScenePresent, nullptr);
        iStatus = WinMain(nullptr, nullptr, nullptr, 0);
    }
    if (iStatus != 0 || g_meter.iFrames < kWarmUp + g_meter.iTarget)
    {
        std::fprintf(stderr, "framebench: the run did not complete (status %d)\n", iStatus);
        return 1;
    }
    g_meter.Print(argv[1]);
    return 0;
}
