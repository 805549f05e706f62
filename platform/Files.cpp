// Program paths and bounded formatting. The program names its files with
// backslashes and relative to a "media\" folder; here they become native
// paths into the media folder the search below settles on.

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "platform/TestSeams.h"
#include "platform/Win32.h"

#ifndef SKERRY_INSTALL_MEDIA_DIR
#define SKERRY_INSTALL_MEDIA_DIR "/usr/local/share/skerry/media"
#endif

namespace
{

constexpr std::size_t kPathMax = 4096;
constexpr char kMediaPrefix[] = "media\\";

// Holds a folder only while g_bMediaOverride is true; otherwise its contents are stale or empty
// and are not read.
char g_szMediaOverride[kPathMax];
bool g_bMediaOverride = false;
// Static because MediaFolder returns a pointer into it. A later call that gets as far as looking
// beside the executable overwrites it.
char g_szMediaFolder[kPathMax];

bool IsFolder(const char* szPath)
{
    struct stat info;
    return stat(szPath, &info) == 0 && S_ISDIR(info.st_mode);
}

// media/ beside the executable, or an empty string when that cannot be told.
void FolderBesideExecutable(char* szOut, std::size_t nSize)
{
    szOut[0] = '\0';
    char szExe[kPathMax];
    // readlink writes no terminator, so one byte is held back for the NUL added below.
    ssize_t n = readlink("/proc/self/exe", szExe, sizeof szExe - 1);
    if (n <= 0)
        return;
    szExe[n] = '\0';
    char* pSlash = std::strrchr(szExe, '/');
    if (pSlash == nullptr)
        return;
    *pSlash = '\0';
    // A cut-off path could name a different folder, so one that does not fit is emptied instead.
    int iWritten = std::snprintf(szOut, nSize, "%s/media", szExe);
    if (iWritten < 0 || static_cast<std::size_t>(iWritten) >= nSize)
        szOut[0] = '\0';
}

// Either slash matches, but case counts: "media/x" passes and "Media\x" does not. A shorter path
// fails at its own NUL, so nothing past its end is read.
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

} // namespace

// Returns the characters stored, not those wanted: ten characters into a buffer of 8 give 7.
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

// The first folder found wins, and the disk is asked again on each call. An override is returned
// without checking that it exists.
LPCSTR MediaFolder()
{
    if (g_bMediaOverride)
        return g_szMediaOverride;
    if (IsFolder("media"))
        return "media";
    FolderBesideExecutable(g_szMediaFolder, sizeof g_szMediaFolder);
    if (g_szMediaFolder[0] != '\0' && IsFolder(g_szMediaFolder))
        return g_szMediaFolder;
    if (IsFolder(SKERRY_INSTALL_MEDIA_DIR))
        return SKERRY_INSTALL_MEDIA_DIR;
    // None exists: the working directory's name, so a failure names the path tried.
    return "media";
}

// With the folder "/opt/m", "media\a\b.x" becomes "/opt/m/a/b.x"; a path without the prefix only
// has its backslashes turned. Use szOut only after true, since some failures return before writing
// to it.
bool PlatformNativePath(LPCSTR szPath, char* szOut, std::size_t nSize)
{
    if (szPath == nullptr || szOut == nullptr || nSize == 0)
        return false;
    const char* szRest = szPath;
    std::size_t nUsed = 0;
    if (StartsWithMedia(szPath))
    {
        const char* szFolder = MediaFolder();
        std::size_t nFolder = std::strlen(szFolder);
        // Leaves room for the slash and the NUL: a 5-character folder needs nSize of at least 7.
        if (nFolder + 1 >= nSize)
            return false;
        std::memcpy(szOut, szFolder, nFolder);
        szOut[nFolder] = '/';
        nUsed = nFolder + 1;
        // sizeof counts the prefix's NUL, hence the minus 1: six characters are skipped.
        szRest = szPath + sizeof kMediaPrefix - 1;
    }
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

std::FILE* PlatformFopen(LPCSTR szPath, LPCSTR szMode)
{
    char szNative[kPathMax];
    if (szMode == nullptr || !PlatformNativePath(szPath, szNative, sizeof szNative))
        return nullptr;
    std::FILE* pFile = std::fopen(szNative, szMode);
    // The program goes on without the file, so say which one and why.
    if (pFile == nullptr)
        std::fprintf(stderr, "PlatformFopen: %s: %s\n", szNative, std::strerror(errno));
    return pFile;
}

namespace seams
{

// Null, or a folder too long for the buffer, turns the override off and brings the search back.
// The text is copied, so the caller's string need not outlive the call.
void SetMediaFolder(const char* szFolder)
{
    g_bMediaOverride = szFolder != nullptr && std::strlen(szFolder) < sizeof g_szMediaOverride;
    if (g_bMediaOverride)
        std::strcpy(g_szMediaOverride, szFolder);
}

} // namespace seams
