#pragma once
// The process around the program: its standard streams. The platform's main
// calls this before anything else.

namespace platform
{

// Opens /dev/null on any of descriptors 0-2 that is closed. Must come before
// anything else opens a file: the first file opened would otherwise become
// "standard error" (the X connection, say), and every message would go into it.
void OpenClosedStandardStreams();

} // namespace platform
