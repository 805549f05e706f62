// The real binary ended in each way a user can end it, one row a way. Every
// row checks the exit status, the messages on stderr, that no device object
// outlived the run (the platform's main reports one and fails the status) and
// that no sanitizer report came out: in the sanitizer build a report is the
// verdict, and its exit status alone could pass for the program's own 1.

#include <ostream>
#include <string>
#include <vector>

#include "Launcher.h"
#include "tests/support/RowName.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace
{

enum class Ending
{
    Escape,
    WindowClosed,
    SceneCannotBeBuilt, // the message box, titled as the program, is answered
    NoDisplay,
};

struct Row
{
    const char* szName;
    Ending eEnding;
    std::vector<const char*> broken; // media files left empty
    int iStatus;
    std::vector<const char*> stderrHas;
};

const Row kRows[] = {
    {"Escape", Ending::Escape, {}, 0, {}},
    {"WindowClosed", Ending::WindowClosed, {}, 0, {}},
    {"SceneCannotBeBuilt",
     Ending::SceneCannotBeBuilt,
     {"ocean/ocean.jpg"},
     1,
     {"Error Setting Texture In 'CXSurface::SetTexture(..)'", "ocean.jpg"}},
    {"NoDisplay", Ending::NoDisplay, {}, 1, {"no display could be opened"}},
};

constexpr const char* kNeverOnStderr[] = {
    "device objects still alive at exit",
    "ERROR: AddressSanitizer",
    "ERROR: LeakSanitizer",
    "runtime error:", // UndefinedBehaviorSanitizer
    "WARNING: ThreadSanitizer",
};

void PrintTo(const Row& row, std::ostream* pOut)
{
    *pOut << row.szName;
}

class ShutdownE2e : public ::testing::TestWithParam<Row>
{
  protected:
    CXDisplay x;
    CXProgram app;
};

} // namespace

TEST_P(ShutdownE2e, EndsWithItsStatusAndACleanReport)
{
    const Row& row = GetParam();
    const CXProgram::Launch launch{.sProgram = SKERRY_BINARY,
                                   .sWorkDir = WorkDir(row.szName, row.broken)};

    if (row.eEnding == Ending::NoDisplay)
        ASSERT_TRUE(app.StartWithoutDisplay(launch));
    else
    {
        ASSERT_TRUE(x.Start());
        ASSERT_TRUE(app.Start(x, launch));
        // Before the scene is built the only window with the program's name
        // is the message: the main window is never shown.
        const Window w = x.FindWindow("Skerry");
        ASSERT_NE(w, 0u) << app.Stderr();
        if (row.eEnding == Ending::Escape)
            ASSERT_TRUE(x.HoldKeyUntil(w, "Escape", [&] { return app.Ended(); }));
        else if (row.eEnding == Ending::WindowClosed)
            x.SendClose(w);
        else // the box's button acts on the key's release
            ASSERT_TRUE(x.TapKey(w, "Return"));
    }

    EXPECT_EQ(app.WaitExit(), row.iStatus) << app.Stderr();
    const std::string sErr = app.Stderr();
    for (const char* szText : row.stderrHas)
        EXPECT_NE(sErr.find(szText), std::string::npos) << szText << "\n" << sErr;
    for (const char* szText : kNeverOnStderr)
        EXPECT_EQ(sErr.find(szText), std::string::npos) << szText << "\n" << sErr;
}

INSTANTIATE_TEST_SUITE_P(Endings, ShutdownE2e, ::testing::ValuesIn(kRows), RowName());

// ---------------------------------------------------------------------------
// An X server that stops answering: one ending signal still ends the program,
// within a bounded time, by that signal.

namespace
{

// A display that takes connections and never answers them: a listening
// socket at /tmp/.X11-unix/X<n>, which nobody accepts from, so a client's
// connection succeeds and its setup request waits for ever. Its lock file
// keeps the X servers of other tests off the number.
class CXSilentServer
{
  public:
    ~CXSilentServer()
    {
        if (fd >= 0)
            close(fd);
        if (!sSocket.empty())
            unlink(sSocket.c_str());
        if (!sLock.empty())
            unlink(sLock.c_str());
    }

    ::testing::AssertionResult Start()
    {
        mkdir("/tmp/.X11-unix", 01777);
        for (int n = 300; n < 400; ++n)
        {
            const std::string sLockPath = "/tmp/.X" + std::to_string(n) + "-lock";
            const int iLock = open(sLockPath.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0444);
            if (iLock < 0)
                continue;
            char szPid[16];
            std::snprintf(szPid, sizeof szPid, "%10d\n", static_cast<int>(getpid()));
            const bool bWritten = write(iLock, szPid, 11) == 11;
            close(iLock);
            sLock = sLockPath;
            if (!bWritten)
                return ::testing::AssertionFailure() << "cannot write " << sLock;
            const std::string sPath = "/tmp/.X11-unix/X" + std::to_string(n);
            if (access(sPath.c_str(), F_OK) == 0)
            {
                unlink(sLock.c_str());
                sLock.clear();
                continue;
            }
            fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
            sockaddr_un address{};
            address.sun_family = AF_UNIX;
            std::snprintf(address.sun_path, sizeof address.sun_path, "%s", sPath.c_str());
            if (fd < 0 || bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
                listen(fd, 8) != 0)
                return ::testing::AssertionFailure() << sPath << ": " << std::strerror(errno);
            sSocket = sPath;
            sName = ":" + std::to_string(n);
            return ::testing::AssertionSuccess();
        }
        return ::testing::AssertionFailure() << "no free display number from 300 to 399";
    }
    const std::string& Name() const { return sName; }

  private:
    int fd = -1;
    std::string sName, sSocket, sLock;
};

enum class Stall
{
    FromTheStart,       // the server never answers the connection's setup
    AfterTheWindowIsUp, // the server stops (SIGSTOP) while the scene runs
};

struct StallRow
{
    const char* szName;
    Stall eStall;
    int iSignal;
};

void PrintTo(const StallRow& row, std::ostream* pOut)
{
    *pOut << row.szName;
}

const StallRow kStallRows[] = {
    {"NeverAnswersTerminate", Stall::FromTheStart, SIGTERM},
    {"NeverAnswersInterrupt", Stall::FromTheStart, SIGINT},
    {"StoppedWhileDrawingTerminate", Stall::AfterTheWindowIsUp, SIGTERM},
    {"StoppedWhileDrawingHangUp", Stall::AfterTheWindowIsUp, SIGHUP},
};

class StalledServer : public ::testing::TestWithParam<StallRow>
{
  protected:
    void TearDown() override
    {
        // A stopped server goes on, so that the display's end can stop it.
        if (x.ServerPid() > 0)
            kill(x.ServerPid(), SIGCONT);
    }

    CXDisplay x;
    CXSilentServer silent;
    CXProgram app;
};

} // namespace

TEST_P(StalledServer, OneEndingSignalEndsTheProgramBySignal)
{
    const StallRow& row = GetParam();
    const std::string sDir = WorkDir((std::string("stalled-") + row.szName).c_str());
    if (row.eStall == Stall::FromTheStart)
    {
        ASSERT_TRUE(silent.Start());
        ASSERT_TRUE(app.StartWithoutDisplay({.sProgram = SKERRY_BINARY,
                                             .sWorkDir = sDir,
                                             .environment = {"DISPLAY=" + silent.Name()}}));
        // Until the program is waiting on the server: a socket of its own.
        ASSERT_TRUE(PollUntil(20.0,
                              [&] {
                                  const std::string sFd =
                                      "/proc/" + std::to_string(app.Pid()) + "/fd/";
                                  for (int i = 3; i < 16; ++i)
                                  {
                                      char szTarget[64] = {};
                                      if (readlink((sFd + std::to_string(i)).c_str(), szTarget,
                                                   sizeof szTarget - 1) > 0 &&
                                          std::strncmp(szTarget, "socket:", 7) == 0)
                                          return true;
                                  }
                                  return false;
                              }))
            << "the program never connected; " << app.Stderr();
    }
    else
    {
        ASSERT_TRUE(x.Start());
        ASSERT_TRUE(app.Start(x, {.sProgram = SKERRY_BINARY, .sWorkDir = sDir}));
        const Window w = x.FindWindow("Skerry");
        ASSERT_NE(w, 0u) << app.Stderr();
        ASSERT_TRUE(ShowsTheScene(x, w)) << app.Stderr();
        ASSERT_EQ(kill(x.ServerPid(), SIGSTOP), 0);
    }

    kill(app.Pid(), row.iSignal);
    // The orderly end cannot run without the server; a short grace, then the
    // signal's own end.
    EXPECT_EQ(app.WaitExit(15.0), 128 + row.iSignal)
        << "one signal did not end the program (-1: still running after 15 s); " << app.Stderr();
    EXPECT_NE(app.Stderr().find("did not end the program within"), std::string::npos)
        << app.Stderr();
}

INSTANTIATE_TEST_SUITE_P(Servers, StalledServer, ::testing::ValuesIn(kStallRows), RowName());
