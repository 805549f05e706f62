// The process's standard streams.

#include "platform/Process.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace platform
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

} // namespace platform
