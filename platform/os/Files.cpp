// Program paths and bounded formatting. The program names its files with
// backslashes and relative to a "media\" folder; here they become native
// paths into the media folder the search below settles on.

#include "platform/os/Files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <iterator>

#include "platform/api/Win32.h"

#ifndef SKERRY_INSTALL_MEDIA_DIR
#define SKERRY_INSTALL_MEDIA_DIR "/usr/local/share/skerry/media"
#endif

namespace
{

constexpr std::size_t kPathMax = 4096;
constexpr char kMediaPrefix[] = "media\\";
// Where an installed tree keeps the media, from the prefix above the
// executable's folder; the install rule puts them there.
constexpr char kPrefixMedia[] = "share/skerry/media";
// The names of the files the program loads, as a message lists them.
constexpr std::size_t kNamesMax = 512;
constexpr int kMediaFileCount = static_cast<int>(std::size(platform::os::media::kFiles));

// Settled once, by the search or by SetMediaFolder: every file comes from the
// same folder, and a search that finds nothing says so once.
char g_szMediaFolder[kPathMax];
bool g_bMediaSettled = false;

// szOut = szFolder + "/" + szName; false (and szOut empty) when it does not fit.
bool JoinPath(char* szOut, std::size_t nSize, const char* szFolder, const char* szName)
{
    const char* szSeparator =
        szFolder[0] != '\0' && szFolder[std::strlen(szFolder) - 1] == '/' ? "" : "/";
    int iWritten = std::snprintf(szOut, nSize, "%s%s%s", szFolder, szSeparator, szName);
    if (iWritten >= 0 && static_cast<std::size_t>(iWritten) < nSize)
        return true;
    szOut[0] = '\0';
    return false;
}

// Writes szRest from szOut[nUsed] on, each backslash the native separator;
// false (and szOut empty) when it does not fit.
bool AppendNative(char* szOut, std::size_t nSize, std::size_t nUsed, const char* szRest)
{
    for (; *szRest != '\0'; ++szRest)
    {
        if (nUsed + 1 >= nSize)
        {
            szOut[0] = '\0';
            return false;
        }
        szOut[nUsed++] = *szRest == '\\' ? '/' : *szRest;
    }
    szOut[nUsed] = '\0';
    return true;
}

// The native path of a program path under "media\" when szFolder is the
// media folder.
bool MediaPathIn(const char* szFolder, const char* szPath, char* szOut, std::size_t nSize)
{
    const std::size_t nFolder = std::strlen(szFolder);
    if (nFolder + 1 >= nSize)
        return false;
    std::memcpy(szOut, szFolder, nFolder);
    szOut[nFolder] = '/';
    return AppendNative(szOut, nSize, nFolder + 1, szPath + sizeof kMediaPrefix - 1);
}

// How many of the files the program loads szFolder lacks; their names inside
// it ("ocean/ocean.jpg") go into szNames, joined by ", " and cut to fit. A
// name that is there counts, whatever it holds: whether it reads is for its
// loader to say, by the file's full path. So a folder is the program's media
// only when it holds all of them, and an empty media/, or somebody's own
// media/ with an ocean/ of photos, does not capture the search.
int MissingMediaFiles(const char* szFolder, char* szNames, std::size_t nSize)
{
    int iMissing = 0;
    std::size_t nUsed = 0;
    szNames[0] = '\0';
    for (const char* szFile : platform::os::media::kFiles)
    {
        char szPath[kPathMax];
        struct stat info;
        if (MediaPathIn(szFolder, szFile, szPath, sizeof szPath) && stat(szPath, &info) == 0)
            continue;
        if (iMissing++ > 0 && nUsed + 2 < nSize)
        {
            std::memcpy(szNames + nUsed, ", ", 3);
            nUsed += 2;
        }
        if (nUsed + 1 < nSize &&
            AppendNative(szNames + nUsed, nSize - nUsed, 0, szFile + sizeof kMediaPrefix - 1))
            nUsed += std::strlen(szNames + nUsed);
    }
    return iMissing;
}

// The full form of a path, taken from the working directory when relative,
// without trailing slashes. Null, or why it cannot be formed, to follow the
// path in a message ("'media' is ...").
const char* AbsolutePath(const char* szPath, char* szOut, std::size_t nSize)
{
    constexpr const char* kTooLong = "is longer in full than the 4095 characters a path can have";
    static_assert(kPathMax == 4096);
    if (szPath[0] == '/')
    {
        if (std::snprintf(szOut, nSize, "%s", szPath) >= static_cast<int>(nSize))
            return kTooLong;
    }
    else
    {
        char szCwd[kPathMax];
        if (getcwd(szCwd, sizeof szCwd) == nullptr)
        {
            if (errno == ERANGE)
                return kTooLong;
            return errno == ENOENT ? "is relative to a working folder that has been deleted"
                                   : "is relative to a working folder whose path cannot be told";
        }
        if (!JoinPath(szOut, nSize, szCwd, szPath))
            return kTooLong;
    }
    for (std::size_t n = std::strlen(szOut); n > 1 && szOut[n - 1] == '/'; --n)
        szOut[n - 1] = '\0';
    return nullptr;
}

// The folder the executable is in, or an empty string when that cannot be told.
void ExecutableFolder(char* szOut, std::size_t nSize)
{
    ssize_t n = readlink("/proc/self/exe", szOut, nSize - 1);
    if (n <= 0)
    {
        szOut[0] = '\0';
        return;
    }
    szOut[n] = '\0';
    char* pSlash = std::strrchr(szOut, '/');
    if (pSlash == nullptr)
        szOut[0] = '\0';
    else
        *pSlash = '\0';
}

// The working directory's media/, media/ beside the executable, the prefix's
// share/skerry/media above the executable's folder (an installed tree,
// wherever it was installed), and the folder the build was configured to
// install to.
void SearchMediaFolder()
{
    char aszCandidates[4][kPathMax] = {};
    if (AbsolutePath("media", aszCandidates[0], kPathMax) != nullptr)
        std::snprintf(aszCandidates[0], kPathMax, "media");
    char szExe[kPathMax];
    ExecutableFolder(szExe, sizeof szExe);
    if (szExe[0] != '\0')
    {
        JoinPath(aszCandidates[1], kPathMax, szExe, "media");
        char* pSlash = std::strrchr(szExe, '/');
        if (pSlash != nullptr)
        {
            pSlash[1] = '\0';
            JoinPath(aszCandidates[2], kPathMax, szExe, kPrefixMedia);
        }
    }
    std::snprintf(aszCandidates[3], kPathMax, "%s", SKERRY_INSTALL_MEDIA_DIR);
    const char* aszList[4] = {aszCandidates[0], aszCandidates[1], aszCandidates[2],
                              aszCandidates[3]};
    platform::os::FindMediaFolder(aszList, 4, g_szMediaFolder, sizeof g_szMediaFolder);
}

bool StartsWithMedia(const char* szPath)
{
    for (std::size_t i = 0; kMediaPrefix[i] != '\0'; ++i)
    {
        char c = szPath[i] == '/' ? '\\' : szPath[i];
        if (c != kMediaPrefix[i])
            return false;
    }
    return true;
}

// open(2) flags for an fopen mode string, or -1 for a mode fopen refuses.
int OpenFlagsFor(const char* szMode)
{
    const bool bBoth = std::strchr(szMode, '+') != nullptr;
    const int iExclusive = std::strchr(szMode, 'x') != nullptr ? O_EXCL : 0;
    switch (szMode[0])
    {
    case 'r':
        return bBoth ? O_RDWR : O_RDONLY;
    case 'w':
        return (bBoth ? O_RDWR : O_WRONLY) | O_CREAT | O_TRUNC | iExclusive;
    case 'a':
        return (bBoth ? O_RDWR : O_WRONLY) | O_CREAT | O_APPEND;
    }
    return -1;
}

} // namespace

namespace platform::os
{

bool IsFolder(const char* szPath)
{
    struct stat info;
    return stat(szPath, &info) == 0 && S_ISDIR(info.st_mode);
}

bool SetMediaFolder(const char* szFolder)
{
    g_bMediaSettled = szFolder != nullptr &&
                      AbsolutePath(szFolder, g_szMediaFolder, sizeof g_szMediaFolder) == nullptr;
    return szFolder == nullptr || g_bMediaSettled;
}

bool UseMediaFolder(const char* szFolder, char* szWhy, std::size_t nWhy)
{
    char szFull[kPathMax];
    char szNames[kNamesMax];
    const char* szCause = AbsolutePath(szFolder, szFull, sizeof szFull);
    if (szCause == nullptr && !IsFolder(szFull))
        szCause = "is not a folder";
    const int iMissing =
        szCause == nullptr ? MissingMediaFiles(szFull, szNames, sizeof szNames) : 0;
    if (szCause != nullptr)
        std::snprintf(szWhy, nWhy, "%s", szCause);
    else if (iMissing == kMediaFileCount)
        std::snprintf(szWhy, nWhy, "holds none of the program's media files (%s)", szNames);
    else if (iMissing > 0)
        std::snprintf(szWhy, nWhy, "lacks %d of the program's %d media files: %s", iMissing,
                      kMediaFileCount, szNames);
    else
        return SetMediaFolder(szFull);
    return false;
}

bool FindMediaFolder(const char* const* aszCandidates, int iCount, char* szOut, std::size_t nSize)
{
    // Empty candidates (a place that could not be told) and repeats (started
    // from its own folder, the program's first two candidates are the same)
    // are neither looked at nor named again.
    auto Tried = [&](int i) {
        if (aszCandidates[i][0] == '\0')
            return false;
        for (int j = 0; j < i; ++j)
            if (std::strcmp(aszCandidates[j], aszCandidates[i]) == 0)
                return false;
        return true;
    };
    const char* szFirst = nullptr;
    for (int i = 0; i < iCount; ++i)
    {
        if (!Tried(i))
            continue;
        if (szFirst == nullptr)
            szFirst = aszCandidates[i];
        char szNames[kNamesMax];
        if (MissingMediaFiles(aszCandidates[i], szNames, sizeof szNames) == 0)
            return std::snprintf(szOut, nSize, "%s", aszCandidates[i]) < static_cast<int>(nSize);
    }
    std::fprintf(stderr, "MediaFolder: no folder holds all %d files the program loads; looked in:",
                 kMediaFileCount);
    const char* szSeparator = " ";
    for (int i = 0; i < iCount; ++i)
    {
        if (!Tried(i))
            continue;
        char szNames[kNamesMax];
        const int iMissing = MissingMediaFiles(aszCandidates[i], szNames, sizeof szNames);
        if (iMissing == kMediaFileCount)
            std::fprintf(stderr, "%s%s (none of them)", szSeparator, aszCandidates[i]);
        else
            std::fprintf(stderr, "%s%s (lacks %s)", szSeparator, aszCandidates[i], szNames);
        szSeparator = "; ";
    }
    std::fprintf(stderr, "\n");
    std::snprintf(szOut, nSize, "%s", szFirst != nullptr ? szFirst : "media");
    return false;
}

std::FILE* OpenRegularFile(const char* szNativePath, const char* szMode, const char** pszCause)
{
    const int iFlags = OpenFlagsFor(szMode);
    if (iFlags < 0)
    {
        *pszCause = std::strerror(EINVAL);
        return nullptr;
    }
    // Without O_NONBLOCK, opening a FIFO waits for a writer that may never come.
    const int fd = open(szNativePath, iFlags | O_NONBLOCK | O_CLOEXEC, 0666);
    if (fd < 0)
    {
        *pszCause = std::strerror(errno);
        return nullptr;
    }
    // Asked of the descriptor, not the name: what was opened is what is read.
    struct stat info;
    if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode))
    {
        close(fd);
        *pszCause = "not a regular file";
        return nullptr;
    }
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    std::FILE* pFile = fdopen(fd, szMode);
    if (pFile == nullptr)
    {
        *pszCause = std::strerror(errno);
        close(fd);
    }
    return pFile;
}

} // namespace platform::os

int FormatBounded(char* szBuffer, std::size_t nSize, LPCSTR szFormat, ...)
{
    if (szBuffer == nullptr || nSize == 0)
        return 0;
    if (szFormat == nullptr)
    {
        szBuffer[0] = '\0';
        return 0;
    }
    va_list args;
    va_start(args, szFormat);
    int iWanted = std::vsnprintf(szBuffer, nSize, szFormat, args);
    va_end(args);
    if (iWanted < 0)
    {
        szBuffer[0] = '\0';
        return 0;
    }
    return static_cast<std::size_t>(iWanted) < nSize ? iWanted : static_cast<int>(nSize - 1);
}

LPCSTR MediaFolder()
{
    if (!g_bMediaSettled)
    {
        SearchMediaFolder();
        g_bMediaSettled = true;
    }
    return g_szMediaFolder;
}

bool PlatformNativePath(LPCSTR szPath, char* szOut, std::size_t nSize)
{
    if (szPath == nullptr || szOut == nullptr || nSize == 0)
        return false;
    if (StartsWithMedia(szPath))
        return MediaPathIn(MediaFolder(), szPath, szOut, nSize);
    return AppendNative(szOut, nSize, 0, szPath);
}

std::FILE* PlatformFopen(LPCSTR szPath, LPCSTR szMode)
{
    char szNative[kPathMax];
    if (szMode == nullptr || !PlatformNativePath(szPath, szNative, sizeof szNative))
        return nullptr;
    const char* szCause = nullptr;
    std::FILE* pFile = platform::os::OpenRegularFile(szNative, szMode, &szCause);
    // The program goes on without the file, so say which one and why.
    if (pFile == nullptr)
        std::fprintf(stderr, "PlatformFopen: %s: %s\n", szNative, szCause);
    return pFile;
}
