// The process entry: the standard streams and the ending signals are settled
// first, then the command line is read, then the program's own entry point
// takes over.
#include <cstdio>

#include "platform/api/Win32.h"
#include "platform/device/Observe.h"
#include "platform/os/CommandLine.h"
#include "platform/os/FrameStatistics.h"
#include "platform/os/Process.h"
#include "platform/window/Window.h"

int main(int argc, char** argv)
{
    platform::os::OpenClosedStandardStreams();
    platform::os::WatchEndingSignals();
    int iStatus = 0;
    if (!platform::os::ParseCommandLine(argc, argv, stdout, stderr, &iStatus))
        return platform::os::FinishStandardOutput(iStatus);
    platform::window::UseWindowOptions(
        {platform::os::WantsVsync(), platform::os::WantsFullscreen(), platform::os::WantedScale()});
    char szCommandLine[] = "";
    iStatus = WinMain(GetModuleHandleA(nullptr), nullptr, szCommandLine, SW_SHOWDEFAULT);
    platform::os::PrintFrameSummary(stdout);
    iStatus = platform::os::FinishStandardOutput(iStatus);
    // Every way out of WinMain must have released each device object once; one
    // still alive here is a leak on that path, and the exit status says so.
    const int iAlive = platform::device::LiveDeviceObjects();
    if (iAlive != 0)
        std::fprintf(stderr, "skerry: %d device objects still alive at exit\n", iAlive);
    // Ended by a signal, after the program's own shut-down: the parent sees that signal.
    if (const int iSignal = platform::os::EndingSignal())
        platform::os::EndBySignal(iSignal);
    return iAlive != 0 && iStatus == 0 ? 1 : iStatus;
}
