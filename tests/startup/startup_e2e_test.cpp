// The real program started and ended as the world does it: installed and
// run from /, with its standard streams closed, signalled while a message
// box is up, its window minimised, unmapped or destroyed by another client.
// Each test starts an X server of its own (openbox on it where a window
// manager is needed) and never uses the caller's display.

// The fixture, and with it the launcher, first: it brings gtest before Xlib's
// None and Bool macros.
#include "ProgramTest.h"

#include <dirent.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;

namespace
{

// The processes whose parent is pid.
std::vector<pid_t> ChildrenOf(pid_t pid)
{
    std::vector<pid_t> children;
    DIR* pProc = opendir("/proc");
    while (const dirent* pEntry = pProc != nullptr ? readdir(pProc) : nullptr)
    {
        std::ifstream stat(std::string("/proc/") + pEntry->d_name + "/stat");
        std::string sLine;
        if (!std::getline(stat, sLine) || sLine.rfind(')') == std::string::npos)
            continue;
        char cState = 0;
        int iParent = 0;
        if (std::sscanf(sLine.c_str() + sLine.rfind(')') + 1, " %c %d", &cState, &iParent) == 2 &&
            iParent == pid)
            children.push_back(static_cast<pid_t>(std::atoi(pEntry->d_name)));
    }
    if (pProc != nullptr)
        closedir(pProc);
    return children;
}

bool Exists(pid_t pid)
{
    return fs::exists("/proc/" + std::to_string(pid));
}

} // namespace

// ---------------------------------------------------------------------------
// An installed program finds its media beside itself, whatever media/ the
// working directory has.

namespace
{

struct InstalledCase
{
    const char* szName;
    void (*pfnFill)(const fs::path& folder); // the working folder's; null: start from /
};

void PrintTo(const InstalledCase& c, std::ostream* pOut)
{
    *pOut << c.szName;
}

const InstalledCase kInstalledCases[] = {
    {"FromTheRootFolder", nullptr},
    {"FromAFolderWithAnEmptyMedia",
     [](const fs::path& folder) { fs::create_directories(folder / "media"); }},
    {"FromAFolderWithSomebodysPhotosInMedia",
     [](const fs::path& folder) {
         fs::create_directories(folder / "media" / "holiday");
         std::ofstream(folder / "media" / "holiday" / "beach.jpg") << "not ours";
     }},
    // The home folder, where the desktop entry starts the program, with
    // somebody's photos in a folder of one of the media's names.
    {"FromAFolderWithPhotosInMediaOcean",
     [](const fs::path& folder) {
         fs::create_directories(folder / "media" / "ocean");
         std::ofstream(folder / "media" / "ocean" / "waves.jpg") << "not ours";
     }},
};

using InstalledProgram = ProgramTable<InstalledCase>;

} // namespace

TEST_P(InstalledProgram, ShowsTheSceneAndEndsWithZero)
{
    const InstalledCase& c = GetParam();
    const fs::path root = fs::path(SKERRY_E2E_WORK) / c.szName;
    fs::remove_all(root);
    fs::create_directories(root);
    const fs::path prefix = root / "prefix";
    const ProgramRun install = RunProgram(
        {SKERRY_CMAKE, "--install", SKERRY_BUILD_DIR, "--prefix", prefix.string()}, root.string());
    ASSERT_EQ(install.iStatus, 0) << "cmake --install: " << install.sErr;
    std::string sWorkDir = "/";
    if (c.pfnFill != nullptr)
    {
        sWorkDir = (root / "work").string();
        fs::create_directories(sWorkDir);
        c.pfnFill(sWorkDir);
    }

    ASSERT_TRUE(Launch({.sProgram = (prefix / "bin" / "skerry").string(),
                        .sWorkDir = sWorkDir,
                        .sOutputDir = root.string()}));
    const Window w = SceneWindow();
    ASSERT_NE(w, 0u);
    EXPECT_EQ(EndWithEscape(w), 0) << program.Stderr();
    for (const char* szComplaint : {"MediaFolder", "PlatformFopen", "D3DXCreateTextureFromFileA"})
        EXPECT_EQ(program.Stderr().find(szComplaint), std::string::npos) << program.Stderr();
}

INSTANTIATE_TEST_SUITE_P(Folders, InstalledProgram, ::testing::ValuesIn(kInstalledCases),
                         RowName());

// ---------------------------------------------------------------------------
// With standard streams closed, the first message (a sky face cannot be read)
// goes to /dev/null, not into the X connection.

namespace
{

struct ClosedCase
{
    const char* szName;
    std::vector<int> closed;
};

void PrintTo(const ClosedCase& c, std::ostream* pOut)
{
    *pOut << c.szName;
}

const ClosedCase kClosedCases[] = {
    {"StandardError", {2}},
    {"AllThree", {0, 1, 2}},
};

using ClosedStandardStreams = ProgramTable<ClosedCase>;

} // namespace

TEST_P(ClosedStandardStreams, TheProgramRunsAndEndsWithZero)
{
    const ClosedCase& c = GetParam();
    const std::string sName = std::string("closed-") + c.szName;
    ASSERT_TRUE(Launch({.sProgram = SKERRY_BINARY,
                        .sWorkDir = WorkDir(sName.c_str(), {"skybox/top.jpg"}),
                        .closed = c.closed}));
    const Window w = display.FindWindow("Skerry");
    ASSERT_NE(w, 0u) << "no window: the first message hung the program";
    char szTarget[64] = {};
    const std::string sFd = "/proc/" + std::to_string(program.Pid()) + "/fd/2";
    ASSERT_GT(readlink(sFd.c_str(), szTarget, sizeof szTarget - 1), 0);
    EXPECT_STREQ(szTarget, "/dev/null");
    EXPECT_EQ(EndWithEscape(w), 0);
}

INSTANTIATE_TEST_SUITE_P(Streams, ClosedStandardStreams, ::testing::ValuesIn(kClosedCases),
                         RowName());

// ---------------------------------------------------------------------------
// A signal while the height map's box is up ends the program, the box and
// the box's process with it, by that signal.

namespace
{

struct SignalCase
{
    const char* szName;
    int iSignal;
};

void PrintTo(const SignalCase& c, std::ostream* pOut)
{
    *pOut << c.szName;
}

const SignalCase kSignalCases[] = {
    {"Terminate", SIGTERM},
    {"Interrupt", SIGINT},
    {"HangUp", SIGHUP},
};

using SignalWhileTheBoxIsUp = ProgramTable<SignalCase>;

} // namespace

TEST_P(SignalWhileTheBoxIsUp, EndsTheProgramAndLeavesNothingBehind)
{
    const SignalCase& c = GetParam();
    const std::string sName = std::string("box-") + c.szName;
    ASSERT_TRUE(Launch({.sProgram = SKERRY_BINARY,
                        .sWorkDir = WorkDir(sName.c_str(), {"land/earthheightmap.bmp"})}));
    const CXDisplay& x = display;
    ASSERT_NE(x.FindWindow("Error Loading Bitmap"), 0u) << program.Stderr();
    const std::vector<pid_t> children = ChildrenOf(program.Pid());
    ASSERT_FALSE(children.empty()) << "the box is shown by a process of its own";

    kill(program.Pid(), c.iSignal);
    EXPECT_EQ(program.WaitExit(), 128 + c.iSignal) << program.Stderr();
    for (pid_t child : children)
        EXPECT_TRUE(PollUntil(5.0, [&] { return !Exists(child); })) << "box process " << child;
    EXPECT_TRUE(PollUntil(5.0, [&] {
        return x.FindWindow("Error Loading Bitmap", 0.01) == 0 && x.FindWindow("Skerry", 0.01) == 0;
    })) << "a window is left";
}

INSTANTIATE_TEST_SUITE_P(Signals, SignalWhileTheBoxIsUp, ::testing::ValuesIn(kSignalCases),
                         RowName());

// ---------------------------------------------------------------------------
// Under a window manager: a window nobody can see costs no frames, and comes
// back drawing; one destroyed by another client ends the program as closing
// it does.

namespace
{

// The main thread's state letter and how often it has been switched to.
struct ThreadSample
{
    char cState = '?';
    long iSwitches = -1;
};

ThreadSample SampleMainThread(pid_t pid)
{
    ThreadSample sample;
    const std::string sTask = "/proc/" + std::to_string(pid) + "/task/" + std::to_string(pid);
    std::ifstream stat(sTask + "/stat");
    std::string sLine;
    if (std::getline(stat, sLine) && sLine.rfind(')') != std::string::npos)
        std::sscanf(sLine.c_str() + sLine.rfind(')') + 1, " %c", &sample.cState);
    std::ifstream status(sTask + "/status");
    sample.iSwitches = 0;
    while (std::getline(status, sLine))
        if (sLine.find("ctxt_switches:") != std::string::npos)
            sample.iSwitches += std::atol(sLine.c_str() + sLine.find(':') + 1);
    return sample;
}

// The main thread slept through a whole second: no frame was drawn in it.
bool MainThreadSleepsThroughASecond(pid_t pid)
{
    const ThreadSample before = SampleMainThread(pid);
    std::this_thread::sleep_for(std::chrono::seconds(1)); // the span measured, not a wait
    const ThreadSample after = SampleMainThread(pid);
    return before.cState == 'S' && after.cState == 'S' && before.iSwitches == after.iSwitches;
}

struct UnseenCase
{
    const char* szName;
    const char* szHide; // xdotool commands, each given --sync and the window
    const char* szShow;
};

void PrintTo(const UnseenCase& c, std::ostream* pOut)
{
    *pOut << c.szName;
}

const UnseenCase kUnseenCases[] = {
    {"Minimised", "windowminimize", "windowactivate"},
    {"Unmapped", "windowunmap", "windowmap"},
};

class UnseenWindow : public ProgramTable<UnseenCase>
{
  protected:
    // The program under a window manager, its window hidden as the row says
    // and its loop asleep: *pWindow is its window.
    void LaunchAndHide(const char* szPrefix, Window* pWindow)
    {
        const UnseenCase& c = GetParam();
        const std::string sName = szPrefix + std::string(c.szName);
        ASSERT_TRUE(Launch({.sProgram = SKERRY_BINARY, .sWorkDir = WorkDir(sName.c_str())}, true));
        *pWindow = SceneWindow();
        ASSERT_NE(*pWindow, 0u);
        ASSERT_TRUE(display.Xdotool({c.szHide, "--sync", std::to_string(*pWindow)}));
        ASSERT_TRUE(PollUntil(10.0, [&] { return MainThreadSleepsThroughASecond(program.Pid()); }))
            << "the loop went on drawing";
    }
};

} // namespace

TEST_P(UnseenWindow, DrawsNothingUntilItIsBackThenDrawsOn)
{
    Window w = 0;
    ASSERT_NO_FATAL_FAILURE(LaunchAndHide("unseen-", &w));

    ASSERT_TRUE(display.Xdotool({GetParam().szShow, "--sync", std::to_string(w)}));
    // Drawing again: the water moves between two looks. The window manager
    // may animate the window back in, so the first look is the first grab
    // that succeeds.
    Capture first;
    EXPECT_TRUE(PollUntil(10.0, [&] {
        const Capture now = display.Grab(w);
        if (first.nWidth == 0 || now.nWidth != first.nWidth)
        {
            first = now;
            return false;
        }
        return now.CountDifferent(first, 0, 60, now.nWidth, now.nHeight) > 100;
    })) << "no new frame once the window is back";
    EXPECT_EQ(EndWithEscape(w), 0) << program.Stderr();
}

// The loop of a window nobody sees sleeps in the native wait for an event; an
// ending signal wakes it, so the program ends through its own shut-down, not
// as the grace after the signal ends a program that never saw it.
TEST_P(UnseenWindow, AnEndingSignalWakesItToItsShutDown)
{
    Window w = 0;
    ASSERT_NO_FATAL_FAILURE(LaunchAndHide("unseen-signal-", &w));

    kill(program.Pid(), SIGTERM);
    EXPECT_EQ(program.WaitExit(), 128 + SIGTERM) << program.Stderr();
    EXPECT_EQ(program.Stderr().find("did not end the program"), std::string::npos)
        << program.Stderr();
}

INSTANTIATE_TEST_SUITE_P(Ways, UnseenWindow, ::testing::ValuesIn(kUnseenCases), RowName());

namespace
{

struct DestroyedCase
{
    const char* szName;
    bool bMinimisedFirst; // then no frame is drawn to meet the error
};

void PrintTo(const DestroyedCase& c, std::ostream* pOut)
{
    *pOut << c.szName;
}

const DestroyedCase kDestroyedCases[] = {
    {"WhileShown", false},
    {"WhileMinimised", true},
};

using DestroyedByAnotherClient = ProgramTable<DestroyedCase>;

} // namespace

TEST_P(DestroyedByAnotherClient, EndsLikeClosingWithStatusZero)
{
    const DestroyedCase& c = GetParam();
    const std::string sName = std::string("destroyed-") + c.szName;
    ASSERT_TRUE(Launch({.sProgram = SKERRY_BINARY, .sWorkDir = WorkDir(sName.c_str())}, true));
    const Window w = SceneWindow();
    ASSERT_NE(w, 0u);
    const std::string sWindow = std::to_string(w);
    if (c.bMinimisedFirst)
    {
        ASSERT_TRUE(display.Xdotool({"windowminimize", "--sync", sWindow}));
    }
    ASSERT_TRUE(display.Xdotool({"windowclose", sWindow}));
    EXPECT_EQ(program.WaitExit(), 0) << program.Stderr();
    EXPECT_EQ(program.Stderr().find("X Error"), std::string::npos) << program.Stderr();
}

INSTANTIATE_TEST_SUITE_P(Ways, DestroyedByAnotherClient, ::testing::ValuesIn(kDestroyedCases),
                         RowName());

// ---------------------------------------------------------------------------
// A server that goes away, at any point from the program's start to its
// frames, ends it with status 1 and a line naming the display, never by a
// signal. Each point is found by watching the program, not by a delay.

namespace
{

// Whether the process has mapped a library whose file name holds szPart.
bool HasMapped(pid_t pid, const char* szPart)
{
    std::ifstream maps("/proc/" + std::to_string(pid) + "/maps");
    std::string sLine;
    while (std::getline(maps, sLine))
        if (sLine.find(szPart) != std::string::npos)
            return true;
    return false;
}

struct LostServerCase
{
    const char* szName;
    // Returns once the program has reached the point where the server is
    // killed; false when it never did.
    bool (*pfnReach)(CXProgram& program, const CXDisplay& display);
};

void PrintTo(const LostServerCase& c, std::ostream* pOut)
{
    *pOut << c.szName;
}

const LostServerCase kLostServerCases[] = {
    {"BeforeItConnects", [](CXProgram&, const CXDisplay&) { return true; }},
    // The GL driver's first GLX call on a connection loads its DRI driver
    // halfway through starting GLX there, then asks the server for more: a
    // server lost at that moment used to end the program by SIGSEGV inside
    // the driver. The look is close-meshed so that the kill lands there.
    {"WhileTheDriverStartsGlx",
     [](CXProgram& program, const CXDisplay&) {
         const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
         while (!HasMapped(program.Pid(), "_dri.so"))
         {
             if (program.Ended() || std::chrono::steady_clock::now() > end)
                 return false;
             std::this_thread::sleep_for(std::chrono::microseconds(200));
         }
         return true;
     }},
    {"OnceTheWindowIsUp",
     [](CXProgram&, const CXDisplay& display) { return display.FindWindow("Skerry") != 0; }},
    {"WhileFramesAreDrawn",
     [](CXProgram&, const CXDisplay& display) {
         const Window w = display.FindWindow("Skerry");
         return w != 0 && ShowsTheScene(display, w);
     }},
};

using LostServer = ProgramTable<LostServerCase>;

} // namespace

TEST_P(LostServer, EndsTheProgramWithStatusOneAndSaysSo)
{
    const LostServerCase& c = GetParam();
    const std::string sName = std::string("lost-") + c.szName;
    ASSERT_TRUE(Launch({.sProgram = SKERRY_BINARY, .sWorkDir = WorkDir(sName.c_str())}));
    const std::string sDisplay = "DISPLAY=" + display.Name();
    ASSERT_TRUE(c.pfnReach(program, display))
        << "the program never got there; stderr: " << program.Stderr();
    display.KillServer();
    EXPECT_EQ(program.WaitExit(), 1) << program.Stderr();
    // Before the program has a connection, SDL finds no display to open.
    const std::string sErr = program.Stderr();
    EXPECT_TRUE(sErr.find("the X server went away (" + sDisplay + ")") != std::string::npos ||
                sErr.find("no display could be opened (" + sDisplay + ")") != std::string::npos)
        << sErr;
}

INSTANTIATE_TEST_SUITE_P(Moments, LostServer, ::testing::ValuesIn(kLostServerCases), RowName());
