#pragma once
// The program's media files (platform::os::media::kFiles) made below a test's folder by
// their names alone. Each holds one byte that is no image: the search counts
// names, and whether a file reads is its loader's to say.

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/os/Files.h"

namespace testmedia
{

// A program path below the media folder ("media\\ocean\\ocean.jpg") as a
// path inside that folder ("ocean/ocean.jpg").
inline std::string InsideMedia(const char* szProgramPath)
{
    std::string s = szProgramPath + std::string("media\\").size();
    std::replace(s.begin(), s.end(), '\\', '/');
    return s;
}

// Each of the program's media files below folder but those leaveOut(name)
// picks, by their names inside it.
template <class LeaveOut>
void MakeMediaFiles(const std::filesystem::path& folder, LeaveOut leaveOut)
{
    for (const char* szFile : platform::os::media::kFiles)
    {
        const std::string sInside = InsideMedia(szFile);
        if (leaveOut(sInside))
            continue;
        std::filesystem::create_directories((folder / sInside).parent_path());
        std::ofstream(folder / sInside) << "x";
    }
}

} // namespace testmedia
