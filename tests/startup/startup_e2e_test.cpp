// The real program started and ended as the world does it: installed and
// run from /, with its standard streams closed, signalled while a message
// box is up, its window minimised, unmapped or destroyed by another client.
// Each test starts an X server of its own (openbox on it where a window
// manager is needed) and never uses the caller's display.

// gtest first: Xlib defines None as a macro.
#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "XSession.h"

namespace fs = std::filesystem;

namespace
{

constexpr std::uint32_t kClear = 0x00F014;    // where nothing covers the target
constexpr std::uint32_t kRateText = 0xBBBBFF; // the frame-rate text's colour

double Now()
{
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

// Checks the condition every 20 ms until it holds or fSeconds have passed.
bool PollUntil(double fSeconds, const std::function<bool()>& condition)
{
    const double fEnd = Now() + fSeconds;
    for (;;)
    {
        if (condition())
            return true;
        if (Now() > fEnd)
            return false;
        Sleep(0.02);
    }
}

// Runs a shell command quietly; true when it succeeds.
bool Shell(const std::string& sCommand)
{
    return std::system((sCommand + " >/dev/null 2>&1").c_str()) == 0;
}

// Starts a program with its own process group; output to /dev/null.
pid_t Spawn(const std::vector<std::string>& args)
{
    const pid_t pid = fork();
    if (pid == 0)
    {
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        const int fd = open("/dev/null", O_RDWR);
        dup2(fd, 1);
        dup2(fd, 2);
        std::vector<char*> argv;
        for (const std::string& s : args)
            argv.push_back(const_cast<char*>(s.c_str()));
        argv.push_back(nullptr);
        execvp(argv[0], argv.data());
        _exit(127);
    }
    return pid;
}

void Stop(pid_t& pid)
{
    if (pid <= 0)
        return;
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    pid = -1;
}

// An Xvfb of the test's own, optionally managed by openbox; DISPLAY names it
// while the object lives. Its end stops both and gives DISPLAY back.
class PrivateDisplay
{
  public:
    ~PrivateDisplay()
    {
        session.reset();
        Stop(wm);
        Stop(xvfb);
        if (bHadDisplay)
            setenv("DISPLAY", sOldDisplay.c_str(), 1);
        else
            unsetenv("DISPLAY");
    }

    ::testing::AssertionResult Start(bool bWindowManager)
    {
        if (!Shell("command -v Xvfb") || (bWindowManager && !Shell("command -v openbox")) ||
            !Shell("command -v xdotool"))
            return ::testing::AssertionFailure()
                   << "needs Xvfb, xdotool and openbox (scripts/setup)";
        int fds[2];
        if (pipe(fds) != 0)
            return ::testing::AssertionFailure() << "no pipe";
        xvfb = Spawn({"Xvfb", "-displayfd", std::to_string(fds[1]), "-screen", "0", "1024x768x24",
                      "-nolisten", "tcp"});
        close(fds[1]);
        char szNumber[16] = {};
        const ssize_t n = read(fds[0], szNumber, sizeof szNumber - 1);
        close(fds[0]);
        if (n <= 0)
            return ::testing::AssertionFailure() << "Xvfb did not start";
        const char* szOld = std::getenv("DISPLAY");
        bHadDisplay = szOld != nullptr;
        sOldDisplay = bHadDisplay ? szOld : "";
        setenv("DISPLAY", (":" + std::string(szNumber, std::strcspn(szNumber, "\n"))).c_str(), 1);
        session = std::make_unique<XSession>();
        if (!session->Ok())
            return ::testing::AssertionFailure() << "cannot open the private display";
        if (bWindowManager)
        {
            wm = Spawn({"openbox"});
            // openbox names itself on the root window once it manages the screen.
            Display* pDisplay = XOpenDisplay(nullptr);
            const Atom check = XInternAtom(pDisplay, "_NET_SUPPORTING_WM_CHECK", False);
            const bool bManaged = PollUntil(20.0, [&] {
                Atom type = 0;
                int iFormat = 0;
                unsigned long nItems = 0, nLeft = 0;
                unsigned char* pData = nullptr;
                XGetWindowProperty(pDisplay, DefaultRootWindow(pDisplay), check, 0, 1, False,
                                   AnyPropertyType, &type, &iFormat, &nItems, &nLeft, &pData);
                if (pData != nullptr)
                    XFree(pData);
                return nItems > 0;
            });
            XCloseDisplay(pDisplay);
            if (!bManaged)
                return ::testing::AssertionFailure() << "openbox did not start";
        }
        return ::testing::AssertionSuccess();
    }

    XSession& X() { return *session; }

  private:
    pid_t xvfb = -1;
    pid_t wm = -1;
    bool bHadDisplay = false;
    std::string sOldDisplay;
    std::unique_ptr<XSession> session;
};

// The program, started as a user's shell would: the ending signals at their
// defaults, stdin and stdout on /dev/null, stderr to
// SKERRY_E2E_WORK/<name>.stderr, then the descriptors asked for closed.
class Program
{
  public:
    ~Program()
    {
        if (pid > 0)
            Stop(pid);
    }

    bool Start(const std::string& sName, const std::string& sBinary, const std::string& sWorkDir,
               const std::vector<int>& closed = {})
    {
        fs::create_directories(SKERRY_E2E_WORK);
        sErrPath = (fs::path(SKERRY_E2E_WORK) / (sName + ".stderr")).string();
        pid = fork();
        if (pid != 0)
            return pid > 0;
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        for (int iSignal : {SIGTERM, SIGINT, SIGHUP})
            signal(iSignal, SIG_DFL);
        sigset_t none;
        sigemptyset(&none);
        sigprocmask(SIG_SETMASK, &none, nullptr);
        if (chdir(sWorkDir.c_str()) != 0)
            _exit(126);
        // Nothing of the test's own output reaches it: a process it leaves
        // behind must not hold the test runner's pipe open.
        const int fdNull = open("/dev/null", O_RDWR | O_CLOEXEC);
        dup2(fdNull, 0);
        dup2(fdNull, 1);
        const int fd = open(sErrPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (fd >= 0)
            dup2(fd, 2);
        for (int iClosed : closed)
            close(iClosed);
        execl(sBinary.c_str(), sBinary.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }

    // The exit status (128 + the signal that ended it), or -1 when it did
    // not end within fSeconds (it is then killed).
    int WaitExit(double fSeconds)
    {
        int iStatus = 0;
        const bool bEnded =
            PollUntil(fSeconds, [&] { return waitpid(pid, &iStatus, WNOHANG) == pid; });
        if (!bEnded)
        {
            Stop(pid);
            return -1;
        }
        pid = -1;
        return WIFEXITED(iStatus) ? WEXITSTATUS(iStatus) : 128 + WTERMSIG(iStatus);
    }

    std::string Stderr() const
    {
        std::ifstream in(sErrPath);
        std::stringstream ss;
        ss << in.rdbuf();
        return ss.str();
    }

    pid_t Pid() const { return pid; }

  private:
    pid_t pid = -1;
    std::string sErrPath;
};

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

// The scene as a user sees it: the sky box covers the clear colour, the
// frame-rate text is drawn.
::testing::AssertionResult ShowsTheScene(XSession& x, Window w)
{
    Capture c;
    const bool bShown = PollUntil(20.0, [&] {
        c = x.Grab(w);
        return c.nWidth > 0 && c.CountColour(kClear, 0, 0, c.nWidth, c.nHeight) == 0 &&
               c.CountColour(kRateText, 0, 0, 200, 32) > 20;
    });
    if (bShown)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure()
           << "no scene: " << c.nWidth << " wide, "
           << (c.nWidth > 0 ? c.CountColour(kClear, 0, 0, c.nWidth, c.nHeight) : 0)
           << " pixels of the clear colour";
}

// A display of the test's own and the one program it runs there. Each table
// below is a Table<Row>; every row names itself with szName.
class OwnDisplay : public ::testing::Test
{
  protected:
    ::testing::AssertionResult Launch(bool bWindowManager, const std::string& sName,
                                      const std::string& sBinary, const std::string& sWorkDir,
                                      const std::vector<int>& closed = {})
    {
        ::testing::AssertionResult started = display.Start(bWindowManager);
        if (started && !program.Start(sName, sBinary, sWorkDir, closed))
            return ::testing::AssertionFailure() << "cannot start " << sBinary;
        return started;
    }

    // The program's window once it shows the scene, or 0.
    Window SceneWindow()
    {
        const Window w = display.X().FindWindow("Skerry", 20.0);
        if (w == 0)
            ADD_FAILURE() << "no window; stderr: " << program.Stderr();
        else if (const ::testing::AssertionResult shown = ShowsTheScene(display.X(), w); !shown)
            ADD_FAILURE() << shown.message() << "; stderr: " << program.Stderr();
        return w;
    }

    PrivateDisplay display;
    Program program;
};

template <class Row> class Table : public OwnDisplay, public ::testing::WithParamInterface<Row>
{
};

template <class Row> std::string RowName(const ::testing::TestParamInfo<Row>& info)
{
    return info.param.szName;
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
};

using InstalledProgram = Table<InstalledCase>;

} // namespace

TEST_P(InstalledProgram, ShowsTheSceneAndEndsWithZero)
{
    const InstalledCase& c = GetParam();
    const fs::path root = fs::path(SKERRY_E2E_WORK) / c.szName;
    fs::remove_all(root);
    fs::create_directories(root);
    const fs::path prefix = root / "prefix";
    ASSERT_TRUE(Shell(std::string("\"") + SKERRY_CMAKE + "\" --install \"" + SKERRY_BUILD_DIR +
                      "\" --prefix \"" + prefix.string() + "\""))
        << "cmake --install failed";
    std::string sWorkDir = "/";
    if (c.pfnFill != nullptr)
    {
        sWorkDir = (root / "work").string();
        fs::create_directories(sWorkDir);
        c.pfnFill(sWorkDir);
    }

    ASSERT_TRUE(Launch(false, c.szName, (prefix / "bin" / "skerry").string(), sWorkDir));
    const Window w = SceneWindow();
    ASSERT_NE(w, 0u);
    display.X().TapKey(w, "Escape");
    EXPECT_EQ(program.WaitExit(20.0), 0) << program.Stderr();
    for (const char* szComplaint : {"MediaFolder", "PlatformFopen", "D3DXCreateTextureFromFileA"})
        EXPECT_EQ(program.Stderr().find(szComplaint), std::string::npos) << program.Stderr();
}

INSTANTIATE_TEST_SUITE_P(Folders, InstalledProgram, ::testing::ValuesIn(kInstalledCases),
                         RowName<InstalledCase>);

// ---------------------------------------------------------------------------
// With standard streams closed, the first message (a sky face is missing)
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

using ClosedStandardStreams = Table<ClosedCase>;

} // namespace

TEST_P(ClosedStandardStreams, TheProgramRunsAndEndsWithZero)
{
    const ClosedCase& c = GetParam();
    const std::string sName = std::string("closed-") + c.szName;
    ASSERT_TRUE(
        Launch(false, sName, SKERRY_BINARY, WorkDir(sName.c_str(), {"skybox/top.jpg"}), c.closed));
    const Window w = display.X().FindWindow("Skerry", 20.0);
    ASSERT_NE(w, 0u) << "no window: the first message hung the program";
    char szTarget[64] = {};
    const std::string sFd = "/proc/" + std::to_string(program.Pid()) + "/fd/2";
    ASSERT_GT(readlink(sFd.c_str(), szTarget, sizeof szTarget - 1), 0);
    EXPECT_STREQ(szTarget, "/dev/null");
    display.X().TapKey(w, "Escape");
    EXPECT_EQ(program.WaitExit(20.0), 0);
}

INSTANTIATE_TEST_SUITE_P(Streams, ClosedStandardStreams, ::testing::ValuesIn(kClosedCases),
                         RowName<ClosedCase>);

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

using SignalWhileTheBoxIsUp = Table<SignalCase>;

} // namespace

TEST_P(SignalWhileTheBoxIsUp, EndsTheProgramAndLeavesNothingBehind)
{
    const SignalCase& c = GetParam();
    const std::string sName = std::string("box-") + c.szName;
    ASSERT_TRUE(
        Launch(false, sName, SKERRY_BINARY, WorkDir(sName.c_str(), {"land/earthheightmap.bmp"})));
    XSession& x = display.X();
    ASSERT_NE(x.FindWindow("Error Loading Bitmap", 20.0), 0u) << program.Stderr();
    const std::vector<pid_t> children = ChildrenOf(program.Pid());
    ASSERT_FALSE(children.empty()) << "the box is shown by a process of its own";

    kill(program.Pid(), c.iSignal);
    EXPECT_EQ(program.WaitExit(20.0), 128 + c.iSignal) << program.Stderr();
    for (pid_t child : children)
        EXPECT_TRUE(PollUntil(5.0, [&] { return !Exists(child); })) << "box process " << child;
    EXPECT_TRUE(PollUntil(5.0, [&] {
        return x.FindWindow("Error Loading Bitmap", 0.01) == 0 && x.FindWindow("Skerry", 0.01) == 0;
    })) << "a window is left";
}

INSTANTIATE_TEST_SUITE_P(Signals, SignalWhileTheBoxIsUp, ::testing::ValuesIn(kSignalCases),
                         RowName<SignalCase>);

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
    Sleep(1.0);
    const ThreadSample after = SampleMainThread(pid);
    return before.cState == 'S' && after.cState == 'S' && before.iSwitches == after.iSwitches;
}

struct UnseenCase
{
    const char* szName;
    const char* szHide; // xdotool commands, each given the window
    const char* szShow;
};

void PrintTo(const UnseenCase& c, std::ostream* pOut)
{
    *pOut << c.szName;
}

const UnseenCase kUnseenCases[] = {
    {"Minimised", "windowminimize --sync", "windowactivate --sync"},
    {"Unmapped", "windowunmap --sync", "windowmap --sync"},
};

using UnseenWindow = Table<UnseenCase>;

} // namespace

TEST_P(UnseenWindow, DrawsNothingUntilItIsBackThenDrawsOn)
{
    const UnseenCase& c = GetParam();
    const std::string sName = std::string("unseen-") + c.szName;
    ASSERT_TRUE(Launch(true, sName, SKERRY_BINARY, WorkDir(sName.c_str())));
    const Window w = SceneWindow();
    ASSERT_NE(w, 0u);
    const std::string sWindow = " " + std::to_string(w);
    ASSERT_TRUE(Shell(std::string("xdotool ") + c.szHide + sWindow));

    EXPECT_TRUE(PollUntil(10.0, [&] { return MainThreadSleepsThroughASecond(program.Pid()); }))
        << "the loop went on drawing";

    ASSERT_TRUE(Shell(std::string("xdotool ") + c.szShow + sWindow));
    // Drawing again: the water moves between two looks. The window manager
    // may animate the window back in, so the first look is the first grab
    // that succeeds.
    Capture first;
    EXPECT_TRUE(PollUntil(10.0, [&] {
        const Capture now = display.X().Grab(w);
        if (first.nWidth == 0 || now.nWidth != first.nWidth)
        {
            first = now;
            return false;
        }
        return now.CountDifferent(first, 0, 60, now.nWidth, now.nHeight) > 100;
    })) << "no new frame once the window is back";
    Shell("xdotool windowactivate --sync" + sWindow + " keydown Escape sleep 0.3 keyup Escape");
    EXPECT_EQ(program.WaitExit(20.0), 0) << program.Stderr();
}

INSTANTIATE_TEST_SUITE_P(Ways, UnseenWindow, ::testing::ValuesIn(kUnseenCases),
                         RowName<UnseenCase>);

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

using DestroyedByAnotherClient = Table<DestroyedCase>;

} // namespace

TEST_P(DestroyedByAnotherClient, EndsLikeClosingWithStatusZero)
{
    const DestroyedCase& c = GetParam();
    const std::string sName = std::string("destroyed-") + c.szName;
    ASSERT_TRUE(Launch(true, sName, SKERRY_BINARY, WorkDir(sName.c_str())));
    const Window w = SceneWindow();
    ASSERT_NE(w, 0u);
    const std::string sWindow = " " + std::to_string(w);
    if (c.bMinimisedFirst)
    {
        ASSERT_TRUE(Shell("xdotool windowminimize --sync" + sWindow));
    }
    ASSERT_TRUE(Shell("xdotool windowclose" + sWindow));
    EXPECT_EQ(program.WaitExit(20.0), 0) << program.Stderr();
    EXPECT_EQ(program.Stderr().find("X Error"), std::string::npos) << program.Stderr();
}

INSTANTIATE_TEST_SUITE_P(Ways, DestroyedByAnotherClient, ::testing::ValuesIn(kDestroyedCases),
                         RowName<DestroyedCase>);
