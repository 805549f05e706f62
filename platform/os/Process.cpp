// The process's standard streams and the signals that end it.

#include "platform/os/Process.h"

#include "platform/os/CommandLine.h"

#include <dirent.h>
#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

namespace
{

constexpr int kEndingSignals[] = {SIGTERM, SIGINT, SIGHUP};

std::atomic<int> g_iEndingSignal{0};
std::atomic<bool> g_bBoxUp{false};
// Set before the window layer first waits, read when the signal comes: either
// the waiter sees the signal before it waits, or the signal's thread sees the
// waker and wakes it.
std::atomic<void (*)()> g_pfnWake{nullptr};
sigset_t g_watched;
sigset_t g_startMask;
bool g_bWatching = false;

// A child process (the toolkit's message box) gets the signals back as they
// were, so that it can be ended like any other process.
void RestoreStartMask()
{
    pthread_sigmask(SIG_SETMASK, &g_startMask, nullptr);
}

// The parent's pid from /proc/<pid>/stat, or -1. The command name in the
// second field may hold spaces and parentheses, so the fields are counted
// from its last ')'.
pid_t ParentOf(const char* szPid)
{
    // Room for any name a directory entry can have.
    char szPath[sizeof "/proc//stat" + sizeof(dirent::d_name)];
    std::snprintf(szPath, sizeof szPath, "/proc/%s/stat", szPid);
    const int fd = open(szPath, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return -1;
    char szStat[512];
    const ssize_t n = read(fd, szStat, sizeof szStat - 1);
    close(fd);
    if (n <= 0)
        return -1;
    szStat[n] = '\0';
    const char* pEnd = std::strrchr(szStat, ')');
    char cState = 0;
    int iParent = -1;
    if (pEnd == nullptr || std::sscanf(pEnd + 1, " %c %d", &cState, &iParent) != 2)
        return -1;
    return iParent;
}

// While a box is up, the program's only child processes are the box's.
void EndChildProcesses()
{
    DIR* pProc = opendir("/proc");
    if (pProc == nullptr)
        return;
    const pid_t self = getpid();
    while (const dirent* pEntry = readdir(pProc))
    {
        if (pEntry->d_name[0] < '1' || pEntry->d_name[0] > '9')
            continue;
        if (ParentOf(pEntry->d_name) == self)
            kill(static_cast<pid_t>(std::atol(pEntry->d_name)), SIGKILL);
    }
    closedir(pProc);
}

// How long the orderly end may take once an ending signal came. It needs the
// X server (the window is destroyed, the last frame swapped); a server that
// stopped answering would hold it for ever, and the signal would be ignored.
constexpr int kGraceMilliseconds = 3000;

// Ends the process by the signal without the orderly end, which is stuck: no
// stream is flushed, since the stuck thread may hold a stream's lock.
[[noreturn]] void EndBySignalNow(int iSignal)
{
    struct sigaction action;
    std::memset(&action, 0, sizeof action);
    action.sa_handler = SIG_DFL;
    sigaction(iSignal, &action, nullptr);
    sigset_t one;
    sigemptyset(&one);
    sigaddset(&one, iSignal);
    pthread_sigmask(SIG_UNBLOCK, &one, nullptr);
    raise(iSignal);
    _exit(128 + iSignal);
}

void* WatchSignals(void*)
{
    int iSignal = 0;
    while (sigwait(&g_watched, &iSignal) != 0)
    {
    }
    g_iEndingSignal.store(iSignal);
    if (void (*pfnWake)() = g_pfnWake.load())
        pfnWake();
    // While the orderly end runs: the box's process may be forked just after
    // the signal came, so its children are ended until the box is down, not
    // once; a second signal says the orderly end is not wanted, and the grace
    // running out that it is not coming. Neither flushes the streams: the
    // thread that is stuck may hold a stream's lock, and a flush would wait
    // on it for ever.
    const timespec pause{0, 20 * 1000 * 1000};
    for (int iWaited = 0; iWaited < kGraceMilliseconds; iWaited += 20)
    {
        if (g_bBoxUp.load())
            EndChildProcesses();
        siginfo_t info;
        if (sigtimedwait(&g_watched, &info, &pause) > 0)
            EndBySignalNow(info.si_signo);
    }
    // Straight to the descriptor: stderr's lock may be the stuck thread's.
    char szLine[160];
    const int n =
        std::snprintf(szLine, sizeof szLine,
                      "%s: %s did not end the program within %d s (the display does not "
                      "answer?); ended without its shut-down\n",
                      platform::os::kProgramName, strsignal(iSignal), kGraceMilliseconds / 1000);
    if (n > 0 && write(STDERR_FILENO, szLine, std::min<std::size_t>(n, sizeof szLine - 1)) < 0)
    {
        // Nothing more can be said.
    }
    EndBySignalNow(iSignal);
}

} // namespace

namespace platform::os
{

void OpenClosedStandardStreams()
{
    // In order: open() takes the lowest free descriptor, which is then the
    // closed one itself.
    for (int fd = 0; fd <= 2; ++fd)
    {
        if (fcntl(fd, F_GETFD) != -1 || errno != EBADF)
            continue;
        const int iNull = open("/dev/null", O_RDWR);
        if (iNull >= 0 && iNull != fd)
        {
            dup2(iNull, fd);
            close(iNull);
        }
    }
}

void WatchEndingSignals()
{
    if (g_bWatching)
        return;
    sigemptyset(&g_watched);
    for (int iSignal : kEndingSignals)
    {
        struct sigaction current;
        if (sigaction(iSignal, nullptr, &current) == 0 && current.sa_handler == SIG_IGN)
            continue;
        sigaddset(&g_watched, iSignal);
    }
    // Blocked here, before any other thread exists, so every thread made later
    // leaves them pending for sigwait.
    pthread_sigmask(SIG_BLOCK, &g_watched, &g_startMask);
    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    pthread_attr_setdetachstate(&attributes, PTHREAD_CREATE_DETACHED);
    pthread_t thread;
    const int iError = pthread_create(&thread, &attributes, WatchSignals, nullptr);
    pthread_attr_destroy(&attributes);
    if (iError != 0)
    {
        // Nobody would take them: leave the signals as they were.
        RestoreStartMask();
        std::fprintf(stderr, "WatchEndingSignals: no thread to wait for signals: %s\n",
                     std::strerror(iError));
        return;
    }
    pthread_setname_np(thread, "skerry-signals");
    pthread_atfork(nullptr, nullptr, RestoreStartMask);
    g_bWatching = true;
}

int FinishStandardOutput(int iStatus)
{
    // stdio keeps the first error of a write it made before this flush.
    errno = 0;
    if (std::fflush(stdout) == 0 && !std::ferror(stdout))
        return iStatus;
    std::fprintf(stderr, "%s: write error: %s\n", kProgramName,
                 errno != 0 ? std::strerror(errno) : "the output was not written");
    return iStatus != 0 ? iStatus : 1;
}

int EndingSignal()
{
    return g_iEndingSignal.load();
}

void EndBySignal(int iSignal)
{
    std::fflush(nullptr);
    EndBySignalNow(iSignal);
}

void SetMessageBoxUp(bool bUp)
{
    g_bBoxUp.store(bUp);
}

void WakeOnEndingSignal(void (*pfnWake)())
{
    g_pfnWake.store(pfnWake);
}

} // namespace platform::os
