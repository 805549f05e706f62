// The process around the program: closed standard streams are reopened on
// /dev/null before anything else takes their numbers.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "platform/Process.h"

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
            platform::OpenClosedStandardStreams();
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
