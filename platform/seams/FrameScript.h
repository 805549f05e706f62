#pragma once
// A scripted run of the program: a simulated clock that steps a fixed number
// of milliseconds a frame, keys held down in given frames, and frames to hand
// over once presented. The run ends after the last of them by holding Escape,
// as a user would. Drives the program through the test seams only.

#include <cstddef>

#include "platform/api/Win32.h"

namespace platform::seams
{

struct FrameScript
{
    struct KeySpan
    {
        int nVirtKey;
        unsigned iFirst, iLast; // frames counted from 1, inclusive
    };
    static constexpr int kMaxKeys = 32;
    static constexpr int kMaxFrames = 32;

    DWORD dwTickStart = 0;
    DWORD dwTickStep = 16;
    KeySpan aKeys[kMaxKeys];
    int iKeys = 0;
    unsigned aiFrames[kMaxFrames];
    int iFrames = 0;
    unsigned iFrame = 0; // frames presented so far
    // Called with each frame asked for, once it is presented.
    void (*pfnFrame)(FrameScript& script, unsigned iFrame) = nullptr;
    // Called after every present, after pfnFrame where that was called too.
    void (*pfnEveryFrame)(FrameScript& script, unsigned iFrame) = nullptr;
    bool bFailed = false;
};

// "up:100-220,space:300": each key down from the first frame to the last; a
// lone frame is a span of one. Keys: up, down, left, right, space, escape.
// False, with the cause in szWhy, for a malformed list, an unknown key, a
// frame 0, a span that ends before it starts, or more spans than fit.
bool ParseKeySpans(const char* szSpec, FrameScript* pScript, char* szWhy, std::size_t nWhy);
// "1,600": frames counted from 1, at most kMaxFrames of them. False, with the
// item at fault and its cause in szWhy, for an empty item, one that is not a
// frame number, or one more than fits.
bool ParseFrameList(const char* szSpec, FrameScript* pScript, char* szWhy, std::size_t nWhy);
// A whole number (decimal, or hexadecimal after 0x) that fits a DWORD.
bool ParseTicks(const char* szValue, DWORD* pdwOut);

// The last frame the script hands over (1 when it names none): the run ends
// after it.
unsigned LastFrame(const FrameScript& script);

// Puts the clock and the keys of frame 1 in place and hooks every present.
// The script must outlive the run.
void StartFrameScript(FrameScript& script);

} // namespace platform::seams

namespace seams = platform::seams;
