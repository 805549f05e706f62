// Which folder serves the media: the first candidate that holds every file
// the program loads, whatever else is called media/ on the way; every path
// named in full; one message when none does, saying what each folder lacks.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/api/Win32.h"
#include "platform/os/Files.h"
#include "platform/seams/TestSeams.h"
#include "tests/support/MediaFiles.h"
#include "tests/support/RowName.h"
#include "tests/support/TestFolder.h"

namespace fs = std::filesystem;

namespace
{

void Touch(const fs::path& path)
{
    fs::create_directories(path.parent_path());
    std::ofstream(path) << "x";
}

constexpr char kLeftOut[] = "skybox/top.jpg";

// What a candidate folder holds.
enum class Holds
{
    Nothing,     // does not exist
    Empty,       // an empty folder, as / has in /media
    Photos,      // somebody's own media/: files and folders of other names
    OceanPhotos, // somebody's photos in an ocean/ of their own
    AFile,       // media is a file, not a folder
    LandAsAFile, // land is there, but as a file
    Skybox,      // one of the program's folders, whole
    AllButOne,   // every file the program loads but kLeftOut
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
    case Holds::OceanPhotos:
        Touch(folder / "ocean" / "waves.jpg");
        Touch(folder / "ocean" / "pier.jpg");
        return;
    case Holds::AFile:
        Touch(folder);
        return;
    case Holds::LandAsAFile:
        Touch(folder / "land");
        return;
    case Holds::Skybox:
        testmedia::MakeMediaFiles(folder,
                                  [](const std::string& s) { return s.rfind("skybox/", 0) != 0; });
        return;
    case Holds::AllButOne:
        testmedia::MakeMediaFiles(folder, [](const std::string& s) { return s == kLeftOut; });
        return;
    case Holds::Everything:
        testmedia::MakeMediaFiles(folder, [](const std::string&) { return false; });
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
    {"PhotosInAnOceanFolderArePassedOver", {Holds::OceanPhotos, Holds::Everything}, 1},
    {"AFileNamedMediaIsPassedOver", {Holds::AFile, Holds::Everything}, 1},
    {"AFileNamedLandIsNoFolderOfMedia", {Holds::LandAsAFile, Holds::Everything}, 1},
    {"AMissingFolderIsPassedOver", {Holds::Nothing, Holds::Empty, Holds::Everything}, 2},
    {"OneOfTheProgramsFoldersIsNotEnough", {Holds::Skybox, Holds::Everything}, 1},
    {"AllButOneFileIsNotEnough", {Holds::AllButOne, Holds::Everything}, 1},
    {"TheFirstThatHoldsEverythingServes", {Holds::Everything, Holds::Everything}, 0},
    {"NoneHoldsEverything",
     {Holds::Empty, Holds::Nothing, Holds::OceanPhotos, Holds::Skybox, Holds::AllButOne},
     -1},
};

class MediaFolderSearch : public ::testing::TestWithParam<SearchCase>
{
  protected:
    void TearDown() override { fs::remove_all(root); }
    fs::path root = testfolder::Make("skerry-search");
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
    const bool bFound = platform::os::FindMediaFolder(list.data(), static_cast<int>(list.size()),
                                                      szOut, sizeof szOut);
    const std::string sErr = ::testing::internal::GetCapturedStderr();

    EXPECT_EQ(bFound, c.iServes >= 0);
    if (c.iServes >= 0)
    {
        EXPECT_EQ(szOut, paths[static_cast<std::size_t>(c.iServes)]);
        EXPECT_EQ(sErr, "");
        return;
    }
    // One line naming every folder tried and what it lacks; the files' own
    // messages then name their full paths in the first of them.
    EXPECT_EQ(szOut, paths[0]);
    EXPECT_EQ(std::count(sErr.begin(), sErr.end(), '\n'), 1) << sErr;
    for (std::size_t i = 0; i < paths.size(); ++i)
    {
        EXPECT_NE(sErr.find(paths[i]), std::string::npos) << sErr;
        if (c.candidates[i] == Holds::AllButOne)
        {
            EXPECT_NE(sErr.find(paths[i] + " (lacks " + kLeftOut + ")"), std::string::npos) << sErr;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Candidates, MediaFolderSearch, ::testing::ValuesIn(kSearchCases),
                         RowName());

TEST(MediaFolderSearchMessage, NamesAFolderTriedTwiceOnce)
{
    // Started from the executable's own folder, its media/ is both the
    // working directory's and the one beside the executable.
    const TestFolder empty;
    const std::string sHere = (empty / "nowhere" / "media").string();
    const std::string sElsewhere = (empty / "nowhere-else").string();
    const char* aszList[] = {sHere.c_str(), sHere.c_str(), sElsewhere.c_str()};
    char szOut[4096];
    ::testing::internal::CaptureStderr();
    EXPECT_FALSE(platform::os::FindMediaFolder(aszList, 3, szOut, sizeof szOut));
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
    fs::path root = testfolder::Make("skerry-cwd");
};

} // namespace

TEST_F(MediaFolderInUse, TheWorkingDirectorysMediaServesEveryFileByItsFullPath)
{
    Make(root / "media", Holds::Everything);
    EXPECT_EQ(MediaFolder(), (root / "media").string());

    std::FILE* pFile = PlatformFopen(platform::os::media::kHeightMap, "rb");
    ASSERT_NE(pFile, nullptr);
    std::fclose(pFile);
    // The folder is settled: a file gone from it since is not looked for
    // elsewhere, and the message names where it was looked for.
    fs::remove(root / "media" / "ocean" / "ocean.jpg");
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(PlatformFopen(platform::os::media::kOcean, "rb"), nullptr);
    const std::string sErr = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(sErr.find((root / "media" / "ocean" / "ocean.jpg").string()), std::string::npos)
        << sErr;
}

TEST_F(MediaFolderInUse, TheWorkingDirectorysServesOnlyWhenItHoldsEveryFile)
{
    struct Case
    {
        const char* szName;
        Holds eHere;    // the working directory's media/
        bool bHereWins; // else the complete media/ beside the executable serves
    } const cases[] = {
        {"an empty media/", Holds::Empty, false},
        // Started from the home folder (as the desktop entry starts it) with
        // somebody's ~/media/ocean/ of photos.
        {"photos in media/ocean/", Holds::OceanPhotos, false},
        {"all but one file", Holds::AllButOne, false},
        {"every file", Holds::Everything, true},
    };
    // One process for every row: the folder beside the test's executable is
    // shared by all of them.
    const fs::path exeMedia = fs::read_symlink("/proc/self/exe").parent_path() / "media";
    ASSERT_FALSE(fs::exists(exeMedia)) << "left over: " << exeMedia;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.szName);
        Make(exeMedia, Holds::Everything);
        Make(root / "media", c.eHere);
        seams::SetMediaFolder(nullptr);
        ::testing::internal::CaptureStderr();
        const std::string sFolder = MediaFolder();
        const std::string sErr = ::testing::internal::GetCapturedStderr();
        fs::remove_all(exeMedia);
        fs::remove_all(root / "media");
        EXPECT_EQ(sFolder, (c.bHereWins ? root / "media" : exeMedia).string());
        EXPECT_EQ(sErr, "");
    }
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
        ASSERT_TRUE(platform::os::SetMediaFolder(c.szGiven));
        EXPECT_EQ(MediaFolder(), c.sTaken) << c.szGiven;
    }
    char szOut[4096];
    ASSERT_TRUE(platform::os::SetMediaFolder("/elsewhere/media"));
    ASSERT_TRUE(PlatformNativePath("media\\land\\x.bmp", szOut, sizeof szOut));
    EXPECT_STREQ(szOut, "/elsewhere/media/land/x.bmp");

    const std::string sTooLong(5000, 'a');
    EXPECT_FALSE(platform::os::SetMediaFolder(sTooLong.c_str()));
    EXPECT_STRNE(MediaFolder(), "/elsewhere/media") << "the search is back in force";
}
