// The process around the program: closed standard streams are reopened on
// /dev/null before anything else takes their numbers, and an ending signal
// runs the program's own shut-down, then ends the process by that signal.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <ctime>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "app/Shell.h"
#include "platform/api/Backend.h"
#include "platform/api/Win32.h"
#include "platform/os/Process.h"
#include "platform/seams/TestSeams.h"
#include "tests/support/RowName.h"
#include "tests/support/TestFolder.h"

namespace
{

// Runs body in a child process; its exit status, or 128 + the signal that ended it.
template <class Body> int InChild(Body body)
{
    const pid_t pid = fork();
    if (pid == 0)
        _exit(body());
    int iStatus = 0;
    waitpid(pid, &iStatus, 0);
    return WIFEXITED(iStatus) ? WEXITSTATUS(iStatus) : 128 + WTERMSIG(iStatus);
}

bool IsDevNull(int fd)
{
    struct stat fdInfo, nullInfo;
    return fstat(fd, &fdInfo) == 0 && stat("/dev/null", &nullInfo) == 0 &&
           fdInfo.st_rdev == nullInfo.st_rdev && S_ISCHR(fdInfo.st_mode);
}

} // namespace

TEST(StandardStreams, ClosedOnesAreReopenedOnDevNullAndFilesComeAfterThem)
{
    const std::vector<std::vector<int>> aClosed = {{0}, {1}, {2}, {1, 2}, {0, 1, 2}};
    for (const std::vector<int>& closed : aClosed)
    {
        // Exit codes: 0 fine, 10 + fd for a stream left closed or not on
        // /dev/null, 20 when a new file takes a standard number.
        const int iResult = InChild([&] {
            for (int fd : closed)
                close(fd);
            platform::os::OpenClosedStandardStreams();
            for (int fd : closed)
                if (!IsDevNull(fd))
                    return 10 + fd;
            const int iFile = open("/proc/self/stat", O_RDONLY);
            return iFile > 2 ? 0 : 20;
        });
        std::string sCase;
        for (int fd : closed)
            sCase += std::to_string(fd) + " ";
        EXPECT_EQ(iResult, 0) << "closed: " << sCase;
    }
}

namespace
{

struct SignalCase
{
    const char* szName;
    int iSignal;
    bool bIgnoredAtStart; // as nohup starts a program: SIGHUP ignored
};

void PrintTo(const SignalCase& c, std::ostream* pOut)
{
    *pOut << c.szName;
}

const SignalCase kSignalCases[] = {
    {"Terminate", SIGTERM, false},
    {"Interrupt", SIGINT, false},
    {"HangUp", SIGHUP, false},
    {"HangUpIgnoredAtStart", SIGHUP, true},
};

struct SignalRun
{
    int iSignal;
    bool bTaken; // whether the program is to take it
    int iFrames = 0;
};

// Looks every millisecond until done() holds, or five seconds have passed.
template <class Done> void Await(Done done)
{
    const timespec pause{0, 1000 * 1000};
    for (int i = 0; i < 5000 && !done(); ++i)
        nanosleep(&pause, nullptr);
}

// Returns once the watcher has taken a signal, or after five seconds.
void AwaitEndingSignal()
{
    Await([] { return platform::os::EndingSignal() != 0; });
}

// Returns once iSignal is pending for no thread of the process (a thread has
// taken it, or it was discarded as ignored), or after five seconds.
void AwaitDelivered(int iSignal)
{
    Await([iSignal] {
        sigset_t pending;
        return sigpending(&pending) != 0 || !sigismember(&pending, iSignal);
    });
}

// At the third frame the signal comes from outside (the whole process, as
// kill does); the frame returns once the signal has been taken, or for one the
// program is not to take once it has gone wherever it goes, so that the next
// frame is the loop's choice, not a race. From the sixth Escape is held, which
// ends a run the signal did not end.
void OnPresent(void* pContext)
{
    SignalRun& run = *static_cast<SignalRun*>(pContext);
    if (++run.iFrames == 3)
    {
        kill(getpid(), run.iSignal);
        if (run.bTaken)
            AwaitEndingSignal();
        else
            AwaitDelivered(run.iSignal);
    }
    if (run.iFrames == 6)
        seams::SetKeyDown(VK_ESCAPE, true);
}

class EndingSignal : public ::testing::TestWithParam<SignalCase>
{
};

} // namespace

TEST_P(EndingSignal, RunsTheProgramsShutDownAndIsKeptForTheExit)
{
    const SignalCase& c = GetParam();
    if (c.bIgnoredAtStart)
        signal(c.iSignal, SIG_IGN);
    platform::os::WatchEndingSignals();
    seams::UseBackend(platform::Backend::Null);
    seams::UseSimulatedKeys(true);
    seams::UseSimulatedClock(true);
    seams::CaptureMessageBoxes(true);
    seams::SetMediaFolder(SKERRY_SOURCE_MEDIA);
    SignalRun run{c.iSignal, !c.bIgnoredAtStart};
    seams::SetPresentHook(OnPresent, &run);

    EXPECT_EQ(WinMain(nullptr, nullptr, nullptr, 0), 0);
    seams::SetPresentHook(nullptr, nullptr);
    EXPECT_EQ(seams::LiveDeviceObjects(), 0);
    EXPECT_EQ(g_pDevice, nullptr);
    if (c.bIgnoredAtStart)
    {
        EXPECT_EQ(platform::os::EndingSignal(), 0);
        EXPECT_EQ(run.iFrames, 6) << "an ignored signal changes nothing";
        return;
    }
    EXPECT_EQ(platform::os::EndingSignal(), c.iSignal);
    EXPECT_EQ(run.iFrames, 3) << "no frame after the signal";
    // What main then does with it: the parent sees the signal.
    EXPECT_EQ(InChild([&] {
                  platform::os::EndBySignal(c.iSignal);
                  return 0;
              }),
              128 + c.iSignal);
}

INSTANTIATE_TEST_SUITE_P(Signals, EndingSignal, ::testing::ValuesIn(kSignalCases), RowName());

TEST(EndingSignals, ASecondSignalEndsTheProcessAtOnce)
{
    // The first asks for the orderly end; a program that never gets there
    // (here: never looks, and waits for ever) still ends on the second, by the
    // second, and not as the grace running out ends it: that says so on stderr
    // and ends by the first.
    struct Case
    {
        int iFirst, iSecond;
    };
    const Case aCases[] = {{SIGTERM, SIGTERM}, {SIGTERM, SIGINT}, {SIGINT, SIGHUP}};
    const TestFolder folder;
    const std::string sErr = (folder / "stderr.txt").string();
    for (const Case& c : aCases)
    {
        const int iResult = InChild([&] {
            const int fd = open(sErr.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
            if (fd < 0 || dup2(fd, STDERR_FILENO) < 0)
                return 1;
            // Taken whatever the suite was started with (nohup ignores SIGHUP).
            for (int iSignal : {SIGTERM, SIGINT, SIGHUP})
                signal(iSignal, SIG_DFL);
            platform::os::WatchEndingSignals();
            kill(getpid(), c.iFirst);
            AwaitEndingSignal();
            kill(getpid(), c.iSecond);
            for (;;)
                pause();
        });
        const std::string sCase =
            std::string(strsignal(c.iFirst)) + ", then " + strsignal(c.iSecond);
        EXPECT_EQ(iResult, 128 + c.iSecond) << sCase;
        std::ifstream in(sErr);
        const std::string sSaid((std::istreambuf_iterator<char>(in)),
                                std::istreambuf_iterator<char>());
        EXPECT_EQ(sSaid, "") << sCase;
    }
}
