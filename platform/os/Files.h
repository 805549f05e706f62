#pragma once
// Where the program's files come from, as far as the platform's own start-up
// and its loaders need it. No SDL or GL header comes in through here.

#include <cstddef>
#include <cstdio>

// Every file the program loads from its media folder, by the program's own
// paths: the media search takes a folder only when it holds all of them. The
// scene names its files itself, as the program always has; a unit test loads
// the scene from a folder holding these files and nothing else, so a file the
// scene loads that this table lacks fails it.
namespace platform::os::media
{
inline constexpr char kHeightMap[] = "media\\land\\earthheightmap.bmp";
inline constexpr char kColourMap[] = "media\\land\\earthcolormap.bmp";
inline constexpr char kOcean[] = "media\\ocean\\ocean.jpg";
inline constexpr char kSkyFront[] = "media\\skybox\\front.jpg";
inline constexpr char kSkyBack[] = "media\\skybox\\back.jpg";
inline constexpr char kSkyLeft[] = "media\\skybox\\left.jpg";
inline constexpr char kSkyRight[] = "media\\skybox\\right.jpg";
inline constexpr char kSkyTop[] = "media\\skybox\\top.jpg";
inline constexpr char kSkyBottom[] = "media\\skybox\\bottom.jpg";
inline constexpr const char* kFiles[] = {kHeightMap, kColourMap, kOcean,  kSkyFront, kSkyBack,
                                         kSkyLeft,   kSkyRight,  kSkyTop, kSkyBottom};
} // namespace platform::os::media

namespace platform::os
{

// The media folder every program path under "media\" resolves to, in place of
// the search, whatever it holds. A relative folder is taken from the working
// directory now, so every message names a full path. Null returns to the
// search. False when the folder's full path cannot be formed (too long, or the
// working directory has no path); the search then stays in force.
bool SetMediaFolder(const char* szFolder);

// A folder the user names for the media (--media), taken in full now and put
// in force only when it is a folder holding every file in platform::os::media::kFiles.
// Otherwise false, with why in szWhy, to follow the folder's name ("'DIR' is
// not a folder", "... lacks 2 of ..."): its full path cannot be formed, it is
// no folder, or the files it lacks. The search then stays in force.
bool UseMediaFolder(const char* szFolder, char* szWhy, std::size_t nWhy);

// An existing folder (or a link to one).
bool IsFolder(const char* szPath);

// The search over candidate folders, in order: the first that holds every
// file in platform::os::media::kFiles goes into szOut. When none does, one message lists
// every folder tried and what it lacks, szOut gets the first candidate (so
// each file's own failure still names a full path), and the result is false.
// Empty candidates (a place that could not be told) are skipped.
bool FindMediaFolder(const char* const* aszCandidates, int iCount, char* szOut, std::size_t nSize);

// Opens a native path as fopen would, but never waits (a FIFO with no writer
// would block for ever) and takes only a regular file. On failure returns null
// and points *pszCause at the reason, "not a regular file" among them.
std::FILE* OpenRegularFile(const char* szNativePath, const char* szMode, const char** pszCause);

} // namespace platform::os
