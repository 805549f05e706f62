// The process entry: the standard streams are settled first, then the
// program's own entry point takes over.
#include <cstdio>

#include "platform/Process.h"
#include "platform/TestSeams.h"
#include "platform/Win32.h"

int main(int /*argc*/, char** /*argv*/)
{
    platform::OpenClosedStandardStreams();
    char szCommandLine[] = "";
    const int iStatus = WinMain(GetModuleHandleA(nullptr), nullptr, szCommandLine, SW_SHOWDEFAULT);
    // Every way out of WinMain must have released each device object once; one
    // still alive here is a leak on that path, and the exit status says so.
    const int iAlive = seams::LiveDeviceObjects();
    if (iAlive != 0)
    {
        std::fprintf(stderr, "skerry: %d device objects still alive at exit\n", iAlive);
        return iStatus != 0 ? iStatus : 1;
    }
    return iStatus;
}
