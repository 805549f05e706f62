// Preloaded into the packaged program by the package tests: the folders a
// system-wide install keeps its media in look absent, so that a machine with
// skerry installed runs the unpacked binary's search to its end as a machine
// without it does, and the search's last message names every folder the
// binary looks in. Everything else passes through.

#include <dirent.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdarg>
#include <cstring>
#include <initializer_list>

namespace
{

bool Hidden(const char* szPath)
{
    for (const char* szFolder : {"/usr/share/skerry", "/usr/local/share/skerry"})
    {
        const std::size_t n = std::strlen(szFolder);
        if (szPath != nullptr && std::strncmp(szPath, szFolder, n) == 0 &&
            (szPath[n] == '\0' || szPath[n] == '/'))
        {
            errno = ENOENT;
            return true;
        }
    }
    return false;
}

template <typename F> F Next(const char* szName)
{
    return reinterpret_cast<F>(dlsym(RTLD_NEXT, szName));
}

} // namespace

extern "C"
{

    int stat(const char* szPath, struct stat* pInfo)
    {
        static const auto next = Next<int (*)(const char*, struct stat*)>("stat");
        return Hidden(szPath) ? -1 : next(szPath, pInfo);
    }

    int lstat(const char* szPath, struct stat* pInfo)
    {
        static const auto next = Next<int (*)(const char*, struct stat*)>("lstat");
        return Hidden(szPath) ? -1 : next(szPath, pInfo);
    }

    int access(const char* szPath, int iMode)
    {
        static const auto next = Next<int (*)(const char*, int)>("access");
        return Hidden(szPath) ? -1 : next(szPath, iMode);
    }

    int open(const char* szPath, int iFlags, ...)
    {
        static const auto next = Next<int (*)(const char*, int, ...)>("open");
        mode_t mode = 0;
        // O_TMPFILE holds O_DIRECTORY's bit, so it is asked for whole: a mode
        // is passed only with O_CREAT or the whole O_TMPFILE.
        if ((iFlags & O_CREAT) != 0 || (iFlags & O_TMPFILE) == O_TMPFILE)
        {
            va_list args;
            va_start(args, iFlags);
            mode = va_arg(args, mode_t);
            va_end(args);
        }
        return Hidden(szPath) ? -1 : next(szPath, iFlags, mode);
    }

    DIR* opendir(const char* szPath)
    {
        static const auto next = Next<DIR* (*)(const char*)>("opendir");
        return Hidden(szPath) ? nullptr : next(szPath);
    }

} // extern "C"
