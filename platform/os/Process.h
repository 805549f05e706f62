#pragma once
// The process around the program: its standard streams and the signals that
// end it. The platform's main calls these; the window layer asks whether the
// program is ending, and has its wait woken when it is. No SDL header comes in through here.

namespace platform::os
{

// Opens /dev/null on any of descriptors 0-2 that is closed. Must come before
// anything else opens a file: the first file opened would otherwise become
// "standard error" (the X connection, say), and every message would go into it.
void OpenClosedStandardStreams();

// From here on SIGTERM, SIGINT and SIGHUP (each unless it was ignored when the
// program started, as under nohup) end the program through its own shut-down:
// the loop gets WM_QUIT, a message box that is up is taken down, no window is
// shown any more. Must come before any thread starts, so that every thread
// leaves the signals to the one that waits for them. A second such signal
// ends the process at once, and so does a shut-down that has not ended it a
// short grace after the first (an X server that stopped answering holds it).
void WatchEndingSignals();

// Flushes stdout and checks that all it was given was written: when not (a
// full disk, a closed pipe), one line on stderr, and the status becomes 1
// unless it already says the run failed. What main returns goes through here.
int FinishStandardOutput(int iStatus);

// The ending signal received, or 0.
int EndingSignal();

// Ends the process as the signal would have, after the program's own
// shut-down: the parent sees the conventional status.
[[noreturn]] void EndBySignal(int iSignal);

// The window layer says when a message box is up, so that an ending signal
// takes it down (the toolkit shows it from a child process, which would
// otherwise outlive the program).
void SetMessageBoxUp(bool bUp);

// The window layer's wait for the next window event sleeps through a signal;
// pfnWake, set before any such wait, ends the wait under way, so the ending
// signal is seen at once. It runs on the thread that takes the signal.
void WakeOnEndingSignal(void (*pfnWake)());

} // namespace platform::os
