#pragma once
// What an end-to-end test does to the real program under an X server: start
// it, find its window, look at it, press keys as a user would, close it, and
// collect its exit status and stderr.

#include <cstdint>
#include <initializer_list>
#include <string>
#include <sys/types.h>
#include <vector>
#include <X11/Xlib.h>

struct Capture
{
    int nWidth = 0, nHeight = 0;
    std::vector<std::uint32_t> pixels; // 0xRRGGBB, top row first

    std::uint32_t At(int x, int y) const
    {
        return pixels[static_cast<std::size_t>(y) * nWidth + x];
    }
    // Pixels that differ between two captures of the same size in a rectangle.
    int CountDifferent(const Capture& other, int x0, int y0, int x1, int y1) const;
    int CountColour(std::uint32_t rgb, int x0, int y0, int x1, int y1) const;
};

class XSession
{
  public:
    XSession();
    ~XSession();
    bool Ok() const { return pDisplay != nullptr; }

    // Starts the program in szWorkDir with stderr to a file; true when it runs.
    bool Launch(const std::string& sProgram, const std::string& sWorkDir);
    // The first top-level window with this title, waiting up to fSeconds.
    Window FindWindow(const char* szTitle, double fSeconds);
    Capture Grab(Window w);
    // As a user would: the window manager's close message.
    void SendClose(Window w);
    // Holds a key for about fSeconds (xdotool keydown, pause, keyup).
    void HoldKey(Window w, const char* szKey, double fSeconds);
    void TapKey(Window w, const char* szKey);
    // The exit status, or -1 when the program did not end within fSeconds
    // (it is then killed).
    int WaitExit(double fSeconds);
    std::string Stderr() const;

  private:
    Display* pDisplay = nullptr;
    pid_t pid = -1;
    std::string sStderrPath;
};

void Sleep(double fSeconds);

// A fresh working directory sRoot/szName whose media/ is a copy of sMedia less
// the files named (paths inside media/).
std::string MakeWorkDir(const std::string& sRoot, const char* szName, const std::string& sMedia,
                        std::initializer_list<const char*> missing = {});

#if defined(SKERRY_E2E_WORK) && defined(SKERRY_SOURCE_MEDIA)
// The test's own work folder szName, with the source tree's media less the files named.
inline std::string WorkDir(const char* szName, std::initializer_list<const char*> missing = {})
{
    return MakeWorkDir(SKERRY_E2E_WORK, szName, SKERRY_SOURCE_MEDIA, missing);
}
#endif
