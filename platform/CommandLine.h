#pragma once
// The program's command line. The program itself reads none (its entry point
// ignores its arguments), so every option lives here, below it, and each is
// off unless asked for: with no arguments the program runs as it always has.

#include <cstdio>

namespace platform
{

// The name the program is installed under: its usage, its version line and
// the window's X11 class (which the desktop entry's StartupWMClass names).
inline constexpr char kProgramName[] = "skerry";

// Reads argv. True when the program should run; false when it is done
// already (help, version, or a bad option), with the exit status in
// *piStatus: 0 for help and version, 2 for a usage error. Help and version go
// to pOut, errors and the usage after them to pErr. Calling it again starts
// from a clean state.
bool ParseCommandLine(int argc, char** argv, std::FILE* pOut, std::FILE* pErr, int* piStatus);

// A whole number from iMin to iMax written as plain decimal digits, or as 0x
// and hexadecimal digits; nothing before or after it. strtoul alone would take
// "-1" as a huge number, " 5" as 5 and "abc" as 0.
bool ParseWholeNumber(const char* szText, unsigned long long iMin, unsigned long long iMax,
                      unsigned long long* piOut);

// --vsync: present at the display's refresh rate instead of as fast as possible.
bool WantsVsync();
// --fullscreen: the window fills the desktop, the back buffer scaled into it.
bool WantsFullscreen();

// Back to no options at all, as before any parse.
void ResetCommandLine();

// --frames: a scripted run, which nobody attends. A message that would wait
// for an answer ends it instead, failed.
bool RunsUnattended();
// --frames: called once a frame is presented. True exactly once, when the
// last frame asked for has been presented and the program should end the way
// closing the window ends it. Allocates nothing: the frame times have their
// room from the parse.
bool CountPresentedFrame();
// Where the first frame's time starts: the window is shown and the loop begins.
void StartFrameClock();
// Frame-time figures of n frames, in milliseconds. Sorts the times in place.
// The 99th percentile is by nearest rank: the least time that at least 99 %
// of the frames do not exceed.
struct FrameFigures
{
    double fMedian, f99th, fMax;
};
FrameFigures SummariseFrameTimes(float* pMilliseconds, unsigned n);

// The frames, seconds, mean rate and frame-time figures of a --frames run, on
// one line. Nothing when --frames was not given, nor for a run that presented
// no frame (no window could be opened, the scene could not be built): a
// script reads a line of zeros as a run that ran.
void PrintFrameSummary(std::FILE* pOut);

} // namespace platform
