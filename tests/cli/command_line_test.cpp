// The command line as the parser sees it: what runs, what ends at once with
// which status, and what each stream is told.

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/api/Win32.h"
#include "platform/os/CommandLine.h"
#include "platform/os/Files.h"
#include "platform/os/FrameStatistics.h"
#include "tests/support/MediaFiles.h"
#include "tests/support/TestFolder.h"

namespace
{

// Rewinding first matters twice: the writer left the position at the end, and C requires a
// repositioning call between writing a stream and reading it. A stream nothing was written to
// gives an empty string.
std::string ReadBack(std::FILE* pFile)
{
    std::string s;
    std::rewind(pFile);
    // The character is kept as an int so that a byte of 0xFF stays distinct from EOF and does not
    // end the loop early.
    for (int c; (c = std::fgetc(pFile)) != EOF;)
        s += static_cast<char>(c);
    return s;
}

// What one call of the parser leaves behind: its return value, the status it stored, and the full
// text of both streams.
struct Parsed
{
    bool bRun;
    int iStatus;
    std::string sOut, sErr;
};

// Runs the parser as main would, with temporary files standing in for stdout and stderr. The
// arguments are taken by value because the program's name is put in front of them and argv points
// into their own characters. The options parsed stay in force after the return, which is how the
// tests can then ask WantsVsync or CountPresentedFrame about them.
Parsed Parse(std::vector<std::string> args)
{
    args.insert(args.begin(), "skerry");
    // Pointers are taken after the insertion above, since an insertion can move the strings and
    // leave earlier pointers dangling.
    std::vector<char*> argv;
    for (std::string& s : args)
        argv.push_back(s.data());
    // argv ends in a null pointer as main's does, and argc leaves it out: {"--frames", "3"}
    // becomes argc 3 with four entries in argv.
    argv.push_back(nullptr);
    std::FILE* pOut = std::tmpfile();
    std::FILE* pErr = std::tmpfile();
    Parsed p;
    // No row expects -1, so a parser that returns without storing a status fails the comparison
    // with 0 or 2.
    p.iStatus = -1;
    p.bRun = platform::os::ParseCommandLine(static_cast<int>(args.size()), argv.data(), pOut, pErr,
                                            &p.iStatus);
    // Both files are read before they are closed, because closing a tmpfile deletes it.
    p.sOut = ReadBack(pOut);
    p.sErr = ReadBack(pErr);
    std::fclose(pOut);
    std::fclose(pErr);
    return p;
}

// Without a newline find gives npos, and substr then returns the whole text.
std::string FirstLine(const std::string& s)
{
    return s.substr(0, s.find('\n'));
}

// What follows every usage error's own line.
constexpr char kTryHelp[] = "Try 'skerry --help' for more information.\n";

// The parsed options are state of the process, not of a test. Resetting them after each test keeps
// one test's --frames or --scale out of the next when they share a process.
class CommandLine : public ::testing::Test
{
  protected:
    void TearDown() override { platform::os::ResetCommandLine(); }
};

} // namespace

TEST_F(CommandLine, RunsWithNoArgumentsAndSaysNothing)
{
    const Parsed p = Parse({});
    EXPECT_TRUE(p.bRun);
    EXPECT_EQ(p.iStatus, 0);
    EXPECT_EQ(p.sOut, "");
    EXPECT_EQ(p.sErr, "");
    EXPECT_FALSE(platform::os::CountPresentedFrame()) << "no --frames: the run never ends by count";
}

TEST_F(CommandLine, HelpAndVersionGoToStdoutAndEndWithZero)
{
    // The row with --frames 10 before --help shows that a valid option read earlier does not keep
    // the help from being printed or the run from ending.
    struct Case
    {
        std::vector<std::string> args;
        const char* szStart;
    } const cases[] = {
        {{"--help"}, "Usage: skerry [OPTION]..."},
        {{"-h"}, "Usage: skerry [OPTION]..."},
        {{"--frames", "10", "--help"}, "Usage: skerry [OPTION]..."},
        {{"--version"}, "skerry "},
        {{"-V"}, "skerry "},
    };
    for (const Case& c : cases)
    {
        const Parsed p = Parse(c.args);
        EXPECT_FALSE(p.bRun) << c.args[0];
        EXPECT_EQ(p.iStatus, 0) << c.args[0];
        // Searching backwards from position 0 can match nowhere but at 0, so this asks whether the
        // text starts with szStart.
        EXPECT_EQ(p.sOut.rfind(c.szStart, 0), 0u) << p.sOut;
        EXPECT_EQ(p.sErr, "") << c.args[0];
    }
    const std::string sHelp = Parse({"--help"}).sOut;
    for (const char* szOption :
         {"--frames N", "--media DIR", "--vsync", "--fullscreen", "--scale N", "F11", "Alt+Enter"})
        EXPECT_NE(sHelp.find(szOption), std::string::npos) << szOption;
    // As GNU programs answer: the version alone on the first line, then the
    // copyright, the licence and the warranty there is not.
    const std::string sVersion = Parse({"--version"}).sOut;
    // The whole first line is compared, so anything added after the version number would fail
    // here.
    EXPECT_EQ(FirstLine(sVersion), std::string("skerry ") + SKERRY_VERSION);
    for (const char* szLine : {"\nCopyright (C) 2026 The Skerry developers\n", "\nLicense MIT",
                               "\nThere is NO WARRANTY"})
        EXPECT_NE(sVersion.find(szLine), std::string::npos) << szLine << " in " << sVersion;
}

TEST_F(CommandLine, AUsageErrorNamesTheCulpritThenPointsAtHelpOnStderr)
{
    // The --frames rows probe both edges of the range: 0 is one too low, 10000001 one too high,
    // and 99999999999999999999 does not even fit in 64 bits, so it must be refused and not wrap
    // round to some accepted number. The rows ' 5' and '12x' demand that the whole argument is
    // digits, with nothing skipped before or ignored after them.
    struct Case
    {
        std::vector<std::string> args;
        const char* szFirstLine;
    } const cases[] = {
        {{"--bogus"}, "skerry: unknown option '--bogus'"},
        {{"--bogus=3"}, "skerry: unknown option '--bogus=3'"},
        {{"-x"}, "skerry: unknown option '-x'"},
        {{"--frames"}, "skerry: option '--frames' needs a value"},
        {{"--media"}, "skerry: option '--media' needs a value"},
        {{"--help=yes"}, "skerry: unknown option '--help=yes'"},
        {{"--frames", "0"}, "skerry: --frames wants a whole number from 1 to 10000000, not '0'"},
        {{"--frames", "abc"},
         "skerry: --frames wants a whole number from 1 to 10000000, not 'abc'"},
        {{"--frames", "-3"}, "skerry: --frames wants a whole number from 1 to 10000000, not '-3'"},
        {{"--frames", " 5"}, "skerry: --frames wants a whole number from 1 to 10000000, not ' 5'"},
        {{"--frames", "12x"},
         "skerry: --frames wants a whole number from 1 to 10000000, not '12x'"},
        {{"--frames=10000001"},
         "skerry: --frames wants a whole number from 1 to 10000000, not '10000001'"},
        {{"--frames", "99999999999999999999"},
         "skerry: --frames wants a whole number from 1 to 10000000, not '99999999999999999999'"},
        {{"--scale", "0"}, "skerry: --scale wants a whole number from 1 to 8, not '0'"},
        {{"--scale", "9"}, "skerry: --scale wants a whole number from 1 to 8, not '9'"},
        {{"--scale", "1.5"}, "skerry: --scale wants a whole number from 1 to 8, not '1.5'"},
        {{"--scale", "two"}, "skerry: --scale wants a whole number from 1 to 8, not 'two'"},
        {{"--scale"}, "skerry: option '--scale' needs a value"},
        {{"--media", "/no/such/folder"}, "skerry: --media: '/no/such/folder' is not a folder"},
        {{"--media", "/etc/hostname"}, "skerry: --media: '/etc/hostname' is not a folder"},
        {{"--media", ""}, "skerry: --media wants a folder, not an empty name"},
        {{"--media="}, "skerry: --media wants a folder, not an empty name"},
        {{"stray"}, "skerry: unexpected argument 'stray'"},
        {{"--frames", "5", "stray"}, "skerry: unexpected argument 'stray'"},
    };
    for (const Case& c : cases)
    {
        const Parsed p = Parse(c.args);
        EXPECT_FALSE(p.bRun) << c.szFirstLine;
        EXPECT_EQ(p.iStatus, 2) << c.szFirstLine;
        EXPECT_EQ(p.sOut, "") << c.szFirstLine;
        // The whole of stderr is compared: the row's line, then the pointer to the help, and
        // nothing else. The row with 'stray' after --frames 5 therefore also shows that the valid
        // option is passed over in silence.
        EXPECT_EQ(p.sErr, std::string(c.szFirstLine) + "\n" + kTryHelp);
    }
}

TEST_F(CommandLine, FramesEndTheRunOnceAtTheLastFrame)
{
    // An assertion, not an expectation, since the counts below mean nothing if the option was
    // refused. With 3 frames asked for, the four calls must answer false, false, true, false.
    ASSERT_TRUE(Parse({"--frames", "3"}).bRun);
    platform::os::StartFrameClock(); // as showing the window does
    EXPECT_FALSE(platform::os::CountPresentedFrame());
    EXPECT_FALSE(platform::os::CountPresentedFrame());
    EXPECT_TRUE(platform::os::CountPresentedFrame());
    // The frames presented while the close is on its way ask for nothing more.
    EXPECT_FALSE(platform::os::CountPresentedFrame());

    std::FILE* pOut = std::tmpfile();
    platform::os::PrintFrameSummary(pOut);
    const std::string sSummary = ReadBack(pOut);
    std::fclose(pOut);
    // Four frames were presented but the summary says 3: the one after the end was reached is left
    // out of the figures.
    EXPECT_EQ(sSummary.rfind("frames=3 seconds=", 0), 0u) << sSummary;
    for (const char* szKey : {" mean_fps=", " median_ms=", " p99_ms=", " max_ms="})
        EXPECT_NE(sSummary.find(szKey), std::string::npos) << szKey << " in " << sSummary;

    // A later parse without the option starts clean.
    ASSERT_TRUE(Parse({}).bRun);
    // No reset comes between the two parses, so it is the second parse itself that must drop the
    // limit of 3.
    EXPECT_FALSE(platform::os::CountPresentedFrame());
}

// The summary needs counted frames as well as the option. Nothing calls CountPresentedFrame
// between the parse and the print, and the stream must stay empty.
TEST_F(CommandLine, AFramesRunThatPresentedNoFramePrintsNoFigures)
{
    // As a run that could not open its window, or load its media, ends.
    ASSERT_TRUE(Parse({"--frames", "3"}).bRun);
    std::FILE* pOut = std::tmpfile();
    platform::os::PrintFrameSummary(pOut);
    EXPECT_EQ(ReadBack(pOut), "");
    std::fclose(pOut);
}

TEST_F(CommandLine, VsyncFullscreenAndScaleAreOffUnlessAskedFor)
{
    struct Case
    {
        std::vector<std::string> args;
        bool bVsync, bFullscreen;
        int iScale; // 0: the desktop's
    } const cases[] = {
        {{}, false, false, 0},
        {{"--vsync"}, true, false, 0},
        {{"--fullscreen"}, false, true, 0},
        {{"--fullscreen", "--frames", "5", "--vsync"}, true, true, 0},
        {{"--scale", "1"}, false, false, 1},
        {{"--scale=8", "--fullscreen"}, false, true, 8},
    };
    for (const Case& c : cases)
    {
        // The rows run without a reset between them, so their order tests something too: --scale 1
        // follows a row that set both vsync and fullscreen, and must find both off again.
        ASSERT_TRUE(Parse(c.args).bRun);
        EXPECT_EQ(platform::os::WantsVsync(), c.bVsync) << c.args.size();
        EXPECT_EQ(platform::os::WantsFullscreen(), c.bFullscreen) << c.args.size();
        EXPECT_EQ(platform::os::WantedScale(), c.iScale) << c.args.size();
    }
}

namespace
{

namespace fs = std::filesystem;

// --media from a working folder of the test's own, which a row may leave.
class MediaOption : public CommandLine
{
  protected:
    void SetUp() override
    {
        fs::create_directories(root);
        fs::current_path(root);
    }
    void TearDown() override
    {
        // The process leaves the folder before it is deleted, as it would otherwise go on with a
        // working folder that no longer exists.
        fs::current_path(oldCwd);
        fs::remove_all(root);
        // The override hides the base class's TearDown, so the options are reset only if it is
        // called by name.
        CommandLine::TearDown();
    }

    // Read while the fixture is being constructed, which is before SetUp moves into root, so this
    // is the folder the process started in.
    fs::path oldCwd = fs::current_path();
    fs::path root = testfolder::Make("skerry-media-option");
};

// The predicate for MakeMediaFiles that leaves no file out. It answers true for a file to omit, as
// the row "all but two files" does for the two names its message then lists.
bool Never(const std::string&)
{
    return false;
}

} // namespace

TEST_F(MediaOption, TakesAFolderOnlyInFullAndWhole)
{
    // Linux allows 4096 bytes for a path with its terminating null, which leaves 4095 characters.
    constexpr std::size_t kPathMax = 4095;
    struct Case
    {
        const char* szName;
        // Makes what the row needs in the working folder (which it may change)
        // and returns the folder to name.
        std::string (*pfnMake)(const fs::path& here);
        int iStatus;        // 0: the program runs
        const char* szLine; // stderr's first line, with the folder named for {}
    } const cases[] = {
        {"every file",
         [](const fs::path& here) {
             testmedia::MakeMediaFiles(here / "all", Never);
             return (here / "all").string();
         },
         0, nullptr},
        {"a relative folder with every file",
         [](const fs::path& here) {
             testmedia::MakeMediaFiles(here / "all", Never);
             return std::string("all/");
         },
         0, nullptr},
        {"none of the files, as /tmp",
         [](const fs::path& here) {
             fs::create_directories(here / "none");
             return (here / "none").string();
         },
         2,
         "skerry: --media: '{}' holds none of the program's media files "
         "(land/earthheightmap.bmp, land/earthcolormap.bmp, ocean/ocean.jpg, skybox/front.jpg, "
         "skybox/back.jpg, skybox/left.jpg, skybox/right.jpg, skybox/top.jpg, "
         "skybox/bottom.jpg)"},
        {"all but two files",
         [](const fs::path& here) {
             testmedia::MakeMediaFiles(here / "some", [](const std::string& s) {
                 return s == "ocean/ocean.jpg" || s == "skybox/top.jpg";
             });
             return (here / "some").string();
         },
         2,
         "skerry: --media: '{}' lacks 2 of the program's 9 media files: ocean/ocean.jpg, "
         "skybox/top.jpg"},
        {"relative, from a working folder since deleted",
         [](const fs::path& here) {
             // The order counts: the process must be inside the folder when it is removed, which
             // Linux allows for an empty one. The name "." then refers to a place that has no
             // path.
             fs::create_directories(here / "gone");
             fs::current_path(here / "gone");
             fs::remove(here / "gone");
             return std::string(".");
         },
         2, "skerry: --media: '{}' is relative to a working folder that has been deleted"},
        {"relative, and too long once joined to the working folder",
         [](const fs::path& here) {
             // Every file is there and each fits a path from here: only the
             // folder's full path is too long to hold.
             // One character more than fits after "here/", in names of 200.
             std::string sFolder(kPathMax - here.string().size(), 'd');
             // With a here of 50 characters, sFolder has 4045, and 50 + 1 + 4045 is 4096, one over
             // the limit. Slashes go to positions 200, 401, 602 and so on. The bound keeps a slash
             // from being the last character, so the last name has at most 201 characters, still
             // under the 255 a file name may have.
             for (std::size_t i = 200; i + 1 < sFolder.size(); i += 201)
                 sFolder[i] = '/';
             testmedia::MakeMediaFiles(sFolder, Never);
             return sFolder;
         },
         2, "skerry: --media: '{}' is longer in full than the 4095 characters a path can have"},
        {"too long as given", [](const fs::path&) { return "/" + std::string(kPathMax, 'd'); }, 2,
         "skerry: --media: '{}' is longer in full than the 4095 characters a path can have"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.szName);
        // The row's index names its folder, so what one row makes is not seen by another.
        const fs::path here = root / std::to_string(&c - cases);
        fs::create_directories(here);
        fs::current_path(here);
        const std::string sFolder = c.pfnMake(here);
        const Parsed p = Parse({"--media", sFolder});
        fs::current_path(here); // back from a deleted folder
        EXPECT_EQ(p.bRun, c.iStatus == 0);
        EXPECT_EQ(p.iStatus, c.iStatus);
        EXPECT_EQ(p.sOut, "");
        // Room for the longest path of 4095 characters and its terminating null.
        char szPath[4096] = "";
        const bool bMapped = PlatformNativePath(platform::os::media::kOcean, szPath, sizeof szPath);
        if (c.szLine == nullptr)
        {
            EXPECT_EQ(p.sErr, "");
            // Taken in full, whatever the working folder is later.
            EXPECT_TRUE(bMapped);
            // For the row that gives "all/" this also asks that the relative name was joined to
            // the working folder, and that its trailing slash was not doubled.
            EXPECT_EQ(std::string(szPath), (here / "all" / "ocean" / "ocean.jpg").string());
            continue;
        }
        std::string sLine = c.szLine;
        // Every row that expects a message must contain {}: without it find gives npos and replace
        // throws out_of_range.
        sLine.replace(sLine.find("{}"), 2, sFolder);
        EXPECT_EQ(p.sErr, sLine + "\n" + kTryHelp);
        // The run does not go on: nothing of the folder named is in force.
        EXPECT_EQ(std::string(szPath).rfind(sFolder, 0), std::string::npos) << szPath;
        // Too long to remove by its full path: taken apart from here.
        if (sFolder.size() > 1 && sFolder[0] != '/')
            fs::remove_all(sFolder.substr(0, sFolder.find('/')));
    }
}

// The expected figures follow the nearest-rank rule: the 99th percentile is the value at position
// 0.99 * n, rounded up, in sorted order. For 4 frames that is 3.96, so the 4th; for 200 it is the
// 198th. The median of an even count is the mean of the middle two, as 2 and 3 give 2.5.
TEST(FrameTimes, MedianNinetyNinthPercentileAndMaximum)
{
    struct Case
    {
        const char* szName;
        std::vector<float> times;
        double fMedian, f99th, fMax;
    };
    // ramp100 runs downwards from 100 to 1 and ramp200 upwards from 1 to 200, so a result that
    // relied on the order of arrival would fail one of them.
    std::vector<float> ramp100, ramp200, spike(1000, 1.0f);
    for (int i = 1; i <= 100; ++i)
        ramp100.push_back(static_cast<float>(101 - i));
    for (int i = 1; i <= 200; ++i)
        ramp200.push_back(static_cast<float>(i));
    // The slow frame is the 1000th in sorted order, while the 99th percentile reads the 990th, so
    // it shows in the maximum alone.
    spike[500] = 50.0f;
    const Case cases[] = {
        {"one frame", {7.0f}, 7.0, 7.0, 7.0},
        {"even count: the two middle ones", {4.0f, 1.0f, 3.0f, 2.0f}, 2.5, 4.0, 4.0},
        {"odd count", {9.0f, 1.0f, 5.0f}, 5.0, 9.0, 9.0},
        {"100 frames: the 99th of them", ramp100, 50.5, 99.0, 100.0},
        {"200 frames: the 198th of them", ramp200, 100.5, 198.0, 200.0},
        {"one slow frame in 1000 is not the 99th percentile", spike, 1.0, 1.0, 50.0},
    };
    // Each row is copied so that the call gets a writable array while the table stays const.
    for (Case c : cases)
    {
        const platform::os::FrameFigures f = platform::os::SummariseFrameTimes(
            c.times.data(), static_cast<unsigned>(c.times.size()));
        // Exact comparison works here because whole numbers and halves of this size have exact
        // floating-point values.
        EXPECT_EQ(f.fMedian, c.fMedian) << c.szName;
        EXPECT_EQ(f.f99th, c.f99th) << c.szName;
        EXPECT_EQ(f.fMax, c.fMax) << c.szName;
    }
}
