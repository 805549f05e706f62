// The process entry: reads the command line, then the program's own entry
// point takes over.
#include <cstdio>

#include "platform/CommandLine.h"
#include "platform/TestSeams.h"
#include "platform/Win32.h"

int main(int argc, char** argv)
{
    int iStatus = 0;
    if (!platform::ParseCommandLine(argc, argv, stdout, stderr, &iStatus))
        return iStatus;
    char szCommandLine[] = "";
    iStatus = WinMain(GetModuleHandleA(nullptr), nullptr, szCommandLine, SW_SHOWDEFAULT);
    platform::PrintFrameSummary(stdout);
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
