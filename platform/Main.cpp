// The process entry: the program's own entry point takes over at once.
#include "platform/Win32.h"

int main(int /*argc*/, char** /*argv*/)
{
    char szCommandLine[] = "";
    return WinMain(GetModuleHandleA(nullptr), nullptr, szCommandLine, SW_SHOWDEFAULT);
}
