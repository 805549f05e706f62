#pragma once
// The program's command line. The program itself reads none (its entry point
// ignores its arguments), so every option lives here, below it, and each is
// off unless asked for: with no arguments the program runs as it always has.

#include <cstdio>

namespace platform::os
{

// The name the program is installed under: its usage, its version line and
// the window's X11 class (which the desktop entry's StartupWMClass names).
inline constexpr char kProgramName[] = "skerry";

// The largest --scale: 8 × 600 pixels is taller than any screen.
inline constexpr int kMaxScale = 8;

// Reads argv. True when the program should run; false when it is done
// already (help, version, or a bad option), with the exit status in
// *piStatus: 0 for help and version, 2 for a usage error. Help and version go
// to pOut; an error goes to pErr, with a line pointing at --help. Calling it
// again starts from a clean state.
bool ParseCommandLine(int argc, char** argv, std::FILE* pOut, std::FILE* pErr, int* piStatus);

// A whole number from iMin to iMax written as plain decimal digits, or as 0x
// and hexadecimal digits; nothing before or after it. strtoul alone would take
// "-1" as a huge number, " 5" as 5 and "abc" as 0.
bool ParseWholeNumber(const char* szText, unsigned long long iMin, unsigned long long iMax,
                      unsigned long long* piOut);

// --vsync: present at the display's refresh rate instead of as fast as possible.
bool WantsVsync();
// --fullscreen: the window fills the screen, the frame shown whole inside it.
bool WantsFullscreen();
// --scale N: each pixel of the frame shown as N × N; 0 when not asked for
// (the desktop's own scale then decides).
int WantedScale();

// Back to no options at all, as before any parse.
void ResetCommandLine();

} // namespace platform::os
