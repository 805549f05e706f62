// Which folder serves the media: the first candidate that holds the program's
// own folders, whatever else is called media/ on the way; every path named in
// full; one message when none does.

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/api/Win32.h"
#include "platform/os/Files.h"
#include "platform/seams/TestSeams.h"

namespace fs = std::filesystem;

namespace
{

void Touch(const fs::path& path)
{
    fs::create_directories(path.parent_path());
    std::ofstream(path) << "x";
}

// What a candidate folder holds.
enum class Holds
{
    Nothing,     // does not exist
    Empty,       // an empty folder, as / has in /media
    Photos,      // somebody's own media/: files and folders of other names
    AFile,       // media is a file, not a folder
    LandAsAFile, // land is there, but as a file
    Land,        // one of the program's folders is enough
    Skybox,
    Everything,
};

void Make(const fs::path& folder, Holds eHolds)
{
    switch (eHolds)
    {
    case Holds::Nothing:
        return;
    case Holds::Empty:
        fs::create_directories(folder);
        return;
    case Holds::Photos:
        Touch(folder / "beach.jpg");
        Touch(folder / "holiday" / "sea.jpg");
        return;
    case Holds::AFile:
        Touch(folder);
        return;
    case Holds::LandAsAFile:
        Touch(folder / "land");
        return;
    case Holds::Land:
        Touch(folder / "land" / "earthheightmap.bmp");
        return;
    case Holds::Skybox:
        fs::create_directories(folder / "skybox");
        return;
    case Holds::Everything:
        for (const char* szPart : {"land", "ocean", "skybox"})
            fs::create_directories(folder / szPart);
        return;
    }
}

struct SearchCase
{
    const char* szName;
    std::vector<Holds> candidates;
    int iServes; // the candidate chosen, -1 for none
};

void PrintTo(const SearchCase& c, std::ostream* pOut)
{
    *pOut << c.szName;
}

const SearchCase kSearchCases[] = {
    {"AnEmptyFolderIsPassedOver", {Holds::Empty, Holds::Everything}, 1},
    {"SomebodysPhotosArePassedOver", {Holds::Photos, Holds::Everything}, 1},
    {"AFileNamedMediaIsPassedOver", {Holds::AFile, Holds::Everything}, 1},
    {"AFileNamedLandIsNoFolderOfMedia", {Holds::LandAsAFile, Holds::Everything}, 1},
    {"AMissingFolderIsPassedOver", {Holds::Nothing, Holds::Empty, Holds::Land}, 2},
    {"OneOfTheProgramsFoldersIsEnough", {Holds::Skybox, Holds::Everything}, 0},
    {"TheFirstThatHoldsMediaServes", {Holds::Land, Holds::Everything}, 0},
    {"NoneHoldsMedia", {Holds::Empty, Holds::Nothing, Holds::Photos}, -1},
};

class MediaFolderSearch : public ::testing::TestWithParam<SearchCase>
{
  protected:
    void TearDown() override { fs::remove_all(root); }
    fs::path root = fs::temp_directory_path() / ("skerry-search-" + std::to_string(getpid()));
};

} // namespace

TEST_P(MediaFolderSearch, ServesTheFirstFolderThatHoldsTheProgramsMedia)
{
    const SearchCase& c = GetParam();
    std::vector<std::string> paths;
    for (std::size_t i = 0; i < c.candidates.size(); ++i)
    {
        paths.push_back((root / std::to_string(i) / "media").string());
        Make(paths.back(), c.candidates[i]);
    }
    // A place that could not be told (no executable path) is an empty candidate.
    std::vector<const char*> list = {""};
    for (const std::string& s : paths)
        list.push_back(s.c_str());

    char szOut[4096] = "unchanged";
    ::testing::internal::CaptureStderr();
    const bool bFound =
        platform::FindMediaFolder(list.data(), static_cast<int>(list.size()), szOut, sizeof szOut);
    const std::string sErr = ::testing::internal::GetCapturedStderr();

    EXPECT_EQ(bFound, c.iServes >= 0);
    if (c.iServes >= 0)
    {
        EXPECT_EQ(szOut, paths[static_cast<std::size_t>(c.iServes)]);
        EXPECT_EQ(sErr, "");
        return;
    }
    // One line naming every folder tried; the files' own messages then name
    // their full paths in the first of them.
    EXPECT_EQ(szOut, paths[0]);
    EXPECT_EQ(std::count(sErr.begin(), sErr.end(), '\n'), 1) << sErr;
    for (const std::string& s : paths)
        EXPECT_NE(sErr.find(s), std::string::npos) << sErr;
}

INSTANTIATE_TEST_SUITE_P(Candidates, MediaFolderSearch, ::testing::ValuesIn(kSearchCases),
                         [](const ::testing::TestParamInfo<SearchCase>& info) {
                             return std::string(info.param.szName);
                         });

TEST(MediaFolderSearchMessage, NamesAFolderTriedTwiceOnce)
{
    // Started from the executable's own folder, its media/ is both the
    // working directory's and the one beside the executable.
    const std::string sHere = (fs::temp_directory_path() / "skerry-nowhere" / "media").string();
    const std::string sElsewhere = (fs::temp_directory_path() / "skerry-nowhere-else").string();
    const char* aszList[] = {sHere.c_str(), sHere.c_str(), sElsewhere.c_str()};
    char szOut[4096];
    ::testing::internal::CaptureStderr();
    EXPECT_FALSE(platform::FindMediaFolder(aszList, 3, szOut, sizeof szOut));
    const std::string sErr = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(sErr.find(sHere), sErr.rfind(sHere)) << sErr;
    EXPECT_NE(sErr.find(sElsewhere), std::string::npos) << sErr;
}

namespace
{

// The program's own search, from a working directory of the test's.
class MediaFolderInUse : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        fs::create_directories(root);
        fs::current_path(root);
        seams::SetMediaFolder(nullptr);
    }
    void TearDown() override
    {
        fs::current_path(oldCwd);
        fs::remove_all(root);
        seams::SetMediaFolder(nullptr);
    }

    fs::path oldCwd = fs::current_path();
    fs::path root = fs::temp_directory_path() / ("skerry-cwd-" + std::to_string(getpid()));
};

} // namespace

TEST_F(MediaFolderInUse, TheWorkingDirectorysMediaServesEveryFileByItsFullPath)
{
    Touch(root / "media" / "land" / "earthheightmap.bmp");
    EXPECT_EQ(MediaFolder(), (root / "media").string());

    std::FILE* pFile = PlatformFopen("media\\land\\earthheightmap.bmp", "rb");
    ASSERT_NE(pFile, nullptr);
    std::fclose(pFile);
    // The folder is settled: a file missing from it is not looked for
    // elsewhere, and the message names where it was looked for.
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(PlatformFopen("media\\ocean\\ocean.jpg", "rb"), nullptr);
    const std::string sErr = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(sErr.find((root / "media" / "ocean" / "ocean.jpg").string()), std::string::npos)
        << sErr;
}

TEST_F(MediaFolderInUse, AnEmptyMediaFolderHereGivesWayToTheOneBesideTheExecutable)
{
    fs::create_directories(root / "media");
    const fs::path exeMedia = fs::read_symlink("/proc/self/exe").parent_path() / "media";
    ASSERT_FALSE(fs::exists(exeMedia)) << "left over: " << exeMedia;
    fs::create_directories(exeMedia / "ocean");
    const std::string sFolder = MediaFolder();
    fs::remove_all(exeMedia);
    EXPECT_EQ(sFolder, exeMedia.string());
}

TEST_F(MediaFolderInUse, AFolderNamedByTheUserIsTakenInFull)
{
    struct Case
    {
        const char* szGiven;
        std::string sTaken;
    };
    const Case aCases[] = {
        {"/elsewhere/media", "/elsewhere/media"},
        {"mine/media/", (root / "mine" / "media").string()},
    };
    for (const Case& c : aCases)
    {
        ASSERT_TRUE(platform::SetMediaFolder(c.szGiven));
        EXPECT_EQ(MediaFolder(), c.sTaken) << c.szGiven;
    }
    char szOut[4096];
    ASSERT_TRUE(platform::SetMediaFolder("/elsewhere/media"));
    ASSERT_TRUE(PlatformNativePath("media\\land\\x.bmp", szOut, sizeof szOut));
    EXPECT_STREQ(szOut, "/elsewhere/media/land/x.bmp");

    const std::string sTooLong(5000, 'a');
    EXPECT_FALSE(platform::SetMediaFolder(sTooLong.c_str()));
    EXPECT_STRNE(MediaFolder(), "/elsewhere/media") << "the search is back in force";
}
