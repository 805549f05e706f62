#pragma once
// A --frames run: each presented frame's time, and the figures printed when
// the run ends.

#include <cstdio>

namespace platform::os
{

// Arms a run of iFrames frames, with the room for their times taken now;
// false when that room cannot be had. The first frame's time starts later, at
// StartFrameClock.
bool StartFrameRun(unsigned iFrames);
// Back to no run at all.
void ResetFrameRun();
// A run is armed: a scripted run, which nobody attends. A message that would
// wait for an answer ends it instead, failed.
bool RunsUnattended();

// Called once a frame is presented. True exactly once, when the last frame
// asked for has been presented and the program should end the way closing
// the window ends it. Allocates nothing.
bool CountPresentedFrame();
// Where the first frame's time, and the run's, start: the window is shown and
// the loop begins. Its one caller is ShowWindow, so the figures leave out the
// set-up before it (the window, the device, the media).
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
// one line. Nothing when no run was armed, nor for a run that presented no
// frame (no window could be opened, the scene could not be built): a script
// reads a line of zeros as a run that ran.
void PrintFrameSummary(std::FILE* pOut);

} // namespace platform::os
