#pragma once
// Starts programs for the end-to-end tests, each under an X server of the
// test's own, and does to them what a user does: looks at the window, presses
// keys, closes it. Nothing here reads or changes the caller's DISPLAY, so a
// test run from a desktop, under a window manager or with no display at all
// meets the same bare server.
//
//     CXDisplay x;                   // its end stops the server and the window manager
//     ASSERT_TRUE(x.Start());        // Xvfb on a free display; Start(true) adds openbox
//     CXProgram app;                 // its end kills the program if it still runs
//     ASSERT_TRUE(app.Start(x, {.sProgram = SKERRY_BINARY, .sWorkDir = WorkDir("escape")}));
//     const Window w = x.FindWindow("Skerry");
//     ASSERT_NE(w, 0u) << app.Stderr();
//     ASSERT_TRUE(x.HoldKeyUntil(w, "Escape", [&] { return app.Ended(); }));
//     EXPECT_EQ(app.WaitExit(), 0) << app.Stderr();
//
// The two objects are the guard: however a test ends, a failed ASSERT
// included, nothing it started outlives it. Whatever cannot be done (no Xvfb,
// no xdotool, a server that never answers) comes back as a failed
// AssertionResult saying why: a test that cannot run fails, never passes.

// gtest first: Xlib defines None and Bool as macros.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <ostream>
#include <string>
#include <sys/types.h>
#include <vector>
#include <X11/Xlib.h>

#include "app/Setup.h"

// Checks condition every 20 ms until it holds or fSeconds have passed; the
// last answer. Waits in tests are for a condition, never for a fixed time.
bool PollUntil(double fSeconds, const std::function<bool()>& condition);

// A rectangle: a window's place in root coordinates and its size, the border
// included (RootBox), or a part of a capture.
struct Box
{
    int x = 0, y = 0, nWidth = 0, nHeight = 0;
    bool operator==(const Box&) const = default;
};
// "X, Y, WIDTH x HEIGHT", in a failure's message and as gtest prints a Box.
std::ostream& operator<<(std::ostream& out, const Box& box);
Box RootBox(Display* pDisplay, Window w);
// The top-level window a window manager put around w (w itself where none did).
Window FrameOf(Display* pDisplay, Window w);

// Where a frame of nFrameWidth × nFrameHeight shows whole in a window of
// nWidth × nHeight: the largest rectangle of its shape there, centred.
Box FrameBox(int nFrameWidth, int nFrameHeight, int nWidth, int nHeight);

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
    // Pixels other than black outside box, which is grown by a pixel each
    // way for the rounding of its edges.
    int CountLitOutside(const Box& box) const;
};

// The size of each screen of a private server.
struct ScreenSize
{
    int nWidth = 1024, nHeight = 768; // a 600 × 600 window fits at (100, 100)
};

// A private Xvfb (24 bits deep) on a display number it picks itself,
// optionally with openbox managing it.
class CXDisplay
{
  public:
    CXDisplay() = default;
    ~CXDisplay();
    CXDisplay(const CXDisplay&) = delete;
    CXDisplay& operator=(const CXDisplay&) = delete;

    // Returns once the server answers (and the window manager manages it).
    // nScreens: a server of that many screens (":N.1" names the second).
    [[nodiscard]] ::testing::AssertionResult Start(bool bWindowManager = false, int nScreens = 1,
                                                   ScreenSize size = {});
    const std::string& Name() const { return sName; } // ":N", for a program's DISPLAY
    Display* Connection() const { return pDisplay; }  // the test's own connection
    // The server's and the window manager's processes (-1: none), so a test
    // can see they are gone; the display number itself may soon serve another.
    pid_t ServerPid() const { return xvfb; }
    pid_t WindowManagerPid() const { return wm; }
    // The server ends at once, as one that crashes does (SIGKILL); the test's
    // own connection is closed first, so that Xlib does not end the test
    // over it. Nothing on the display can be asked or grabbed after it.
    void KillServer();

    // The first viewable window with this title on the screen, or 0 after fSeconds.
    Window FindWindow(const char* szTitle, double fSeconds = 20.0, int iScreen = 0) const;
    Capture Grab(Window w) const;
    // As a window manager's close button: WM_DELETE_WINDOW.
    void SendClose(Window w) const;
    // Focuses w and holds the key down until `until` holds or fSeconds have
    // passed, then lets it go. The program reads the keyboard's state once a
    // frame, so a key it must see is held until what it does shows; a press
    // and release between two frames is never seen.
    [[nodiscard]] ::testing::AssertionResult HoldKeyUntil(Window w, const char* szKey,
                                                          const std::function<bool()>& until,
                                                          double fSeconds = 20.0) const;
    // Press and release, for what acts on the release (a message box's button).
    [[nodiscard]] ::testing::AssertionResult TapKey(Window w, const char* szKey) const;

    // Any other xdotool command on this display (windowminimize, windowclose...).
    [[nodiscard]] ::testing::AssertionResult Xdotool(const std::vector<std::string>& args) const;

    // The first screen takes a new size as xrandr -s gives it (the output's
    // mode, the screen and the root window change together), no larger in
    // either direction than the size it started with.
    [[nodiscard]] ::testing::AssertionResult ResizeScreen(int nWidth, int nHeight) const;

  private:
    std::string sName;
    std::string sLogDir; // the stderr of the server, the window manager and xdotool
    pid_t xvfb = -1;
    pid_t wm = -1;
    Display* pDisplay = nullptr;
};

// What the program's frames are known by (app/Setup.h), as a screenshot has
// them: the device's clear colour, which the sky box hides everywhere once
// the scene is drawn, and the frame-rate text's colour.
constexpr std::uint32_t kClearColour = kFrameClearColour & 0xFFFFFF;
constexpr std::uint32_t kRateTextColour = kFrameRateTextColour & 0xFFFFFF;

// Polls until w shows the whole scene: no clear colour anywhere and the
// frame-rate text at the top left. On failure, what the last look showed.
[[nodiscard]] ::testing::AssertionResult ShowsTheScene(const CXDisplay& x, Window w,
                                                       double fSeconds = 20.0);

// One run of a program. Its environment is the test's own less anything that
// names a display (DISPLAY, WAYLAND_DISPLAY, SDL_VIDEODRIVER), plus the
// private server's DISPLAY and then the launch's own settings.
class CXProgram
{
  public:
    struct Launch
    {
        std::string sProgram;        // the executable's path
        std::string sWorkDir;        // its working folder, which gets stdout.txt and stderr.txt
        std::string sOutputDir = {}; // where those two go instead, when the folder is not ours
        std::vector<std::string> args = {};
        // "NAME=value" sets, a bare "NAME" removes.
        std::vector<std::string> environment = {};
        // Standard descriptors the program starts without (0, 1, 2), as a
        // launcher that closed them would start it.
        std::vector<int> closed = {};
    };

    CXProgram() = default;
    ~CXProgram();
    CXProgram(const CXProgram&) = delete;
    CXProgram& operator=(const CXProgram&) = delete;

    [[nodiscard]] ::testing::AssertionResult Start(const CXDisplay& display, const Launch& launch);
    // With no display at all: DISPLAY is unset.
    [[nodiscard]] ::testing::AssertionResult StartWithoutDisplay(const Launch& launch);

    // Whether the program has ended; it is then reaped, and WaitExit gives
    // its status at once.
    bool Ended();
    // The exit status (128 + signal when killed by one), or -1 when the
    // program did not end within fSeconds; it is then killed.
    int WaitExit(double fSeconds = 20.0);
    pid_t Pid() const { return pid; } // -1 once it has ended
    std::string Stdout() const;
    std::string Stderr() const;

  private:
    ::testing::AssertionResult Run(const std::string* pDisplayName, const Launch& launch);

    pid_t pid = -1;
    int iStatus = -1;
    std::string sOutPath, sErrPath;
};

// What a program said when run to its end with no display: a command line's
// answer, a validator's verdict.
struct ProgramRun
{
    int iStatus = -1; // -1 when it did not start (sErr says why) or not end in time (then killed)
    std::string sOut, sErr;
};

// args[0] is the program: a path, or a name looked up on PATH. Its stdout.txt
// and stderr.txt go to sWorkDir, where it runs.
ProgramRun RunProgram(const std::vector<std::string>& args, const std::string& sWorkDir,
                      double fSeconds = 60.0);

// A fresh folder sRoot/szName whose media/ is a copy of sMedia with the files
// named (paths inside media/) left empty: still there, so the folder is the
// program's media folder, but no image its loader can read.
std::string MakeWorkDir(const std::string& sRoot, const char* szName, const std::string& sMedia,
                        const std::vector<const char*>& broken = {});

#if defined(SKERRY_E2E_WORK) && defined(SKERRY_SOURCE_MEDIA)
// The test's own work folder szName, with the source tree's media and the files named empty.
inline std::string WorkDir(const char* szName, const std::vector<const char*>& broken = {})
{
    return MakeWorkDir(SKERRY_E2E_WORK, szName, SKERRY_SOURCE_MEDIA, broken);
}
#endif
