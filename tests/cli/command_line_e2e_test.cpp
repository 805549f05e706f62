// The real program's command line: what a shell user sees from each option.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/RunProgram.h"
#include "XSession.h"

namespace
{

std::string FirstLine(const std::string& s)
{
    return s.substr(0, s.find('\n'));
}

double Field(const std::string& sLine, const char* szKey)
{
    const std::size_t i = sLine.find(std::string(" ") + szKey + "=");
    return i == std::string::npos ? -1.0 : std::atof(sLine.c_str() + i + std::strlen(szKey) + 2);
}

// A work folder with nothing in it: no media/ of its own to find.
std::string EmptyDir(const char* szName)
{
    const std::filesystem::path dir = std::filesystem::path(SKERRY_E2E_WORK) / szName;
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    return dir.string();
}

class CommandLineWithDisplay : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        ASSERT_NE(std::getenv("DISPLAY"), nullptr)
            << "these tests open the program's window and need an X display: run them "
               "through scripts/test, which starts one";
        ASSERT_TRUE(x.Ok()) << "cannot open the X display " << std::getenv("DISPLAY");
    }
    XSession x;
};

} // namespace

TEST(CommandLineE2e, AnswersAndRefusesWithoutOpeningAWindow)
{
    struct Case
    {
        std::vector<std::string> args;
        int iStatus;
        const char* szStdoutStart; // null: stdout stays empty
        const char* szStderrFirst; // null: stderr stays empty
    } const cases[] = {
        {{"--help"}, 0, "Usage: skerry [OPTION]...", nullptr},
        {{"--version"}, 0, "skerry ", nullptr},
        {{"--warp"}, 2, nullptr, "skerry: unknown option '--warp'"},
        {{"--frames", "ten"},
         2,
         nullptr,
         "skerry: --frames wants a whole number from 1 to 10000000, not 'ten'"},
        {{"--media", "nowhere"}, 2, nullptr, "skerry: --media: 'nowhere' is not a folder"},
    };
    const std::string sDir = EmptyDir("answers");
    // No display at all: none of these may need one.
    const char* szDisplay = std::getenv("DISPLAY");
    const std::string sDisplay = szDisplay != nullptr ? szDisplay : "";
    unsetenv("DISPLAY");
    for (const Case& c : cases)
    {
        std::vector<std::string> args = {SKERRY_BINARY};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const ProgramRun run = RunProgram(args, sDir, 20.0);
        EXPECT_EQ(run.iStatus, c.iStatus) << c.args[0] << "\n" << run.sErr;
        if (c.szStdoutStart != nullptr)
            EXPECT_EQ(run.sOut.rfind(c.szStdoutStart, 0), 0u) << run.sOut;
        else
            EXPECT_EQ(run.sOut, "") << c.args[0];
        if (c.szStderrFirst != nullptr)
        {
            EXPECT_EQ(FirstLine(run.sErr), c.szStderrFirst);
            EXPECT_NE(run.sErr.find("\nUsage: skerry"), std::string::npos) << run.sErr;
        }
        else
            EXPECT_EQ(run.sErr, "") << c.args[0];
    }
    if (szDisplay != nullptr)
        setenv("DISPLAY", sDisplay.c_str(), 1);
}

TEST_F(CommandLineWithDisplay, FramesRunsThatManyThenEndsWithTheFigures)
{
    const ProgramRun run = RunProgram({SKERRY_BINARY, "--frames", "120"}, WorkDir("frames"), 60.0);
    ASSERT_EQ(run.iStatus, 0) << run.sErr;
    EXPECT_EQ(run.sErr, "");
    EXPECT_EQ(run.sOut.rfind("frames=120 seconds=", 0), 0u) << run.sOut;
    EXPECT_EQ(run.sOut.find('\n'), run.sOut.size() - 1) << "one line: " << run.sOut;
    const double fSeconds = Field(run.sOut, "seconds");
    const double fFps = Field(run.sOut, "mean_fps");
    const double fMedian = Field(run.sOut, "median_ms");
    const double f99 = Field(run.sOut, "p99_ms");
    const double fMax = Field(run.sOut, "max_ms");
    EXPECT_GT(fSeconds, 0.0) << run.sOut;
    EXPECT_NEAR(fFps * fSeconds, 120.0, 1.0) << run.sOut;
    EXPECT_GE(fMedian, 0.0) << run.sOut;
    EXPECT_LE(fMedian, f99) << run.sOut;
    EXPECT_LE(f99, fMax) << run.sOut;
    // Every frame's time is part of the run's time.
    EXPECT_LE(fMax, 1e3 * fSeconds + 0.01) << run.sOut;
}

TEST_F(CommandLineWithDisplay, MediaReplacesTheSearchFromAnyFolder)
{
    // The folder given lacks the height map, so the program's own message
    // names the file it tried: proof that it looked there and nowhere else
    // (the build's media/ beside the binary is complete).
    const std::string sGiven = WorkDir("media-given", {"land/earthheightmap.bmp"}) + "/media";
    const std::string sCwd = EmptyDir("media-cwd");
    const pid_t pid = runprogram::Start({SKERRY_BINARY, "--media", sGiven, "--frames", "30"}, sCwd,
                                        sCwd + "/run");
    ASSERT_GT(pid, 0);
    const Window box = x.FindWindow("Error Loading Bitmap", 20.0);
    EXPECT_NE(box, 0u) << runprogram::Slurp(sCwd + "/run.err");
    if (box != 0)
        x.TapKey(box, "Return");
    EXPECT_EQ(runprogram::Wait(pid, 30.0), 0);
    const std::string sErr = runprogram::Slurp(sCwd + "/run.err");
    EXPECT_NE(sErr.find(sGiven + "/land/earthheightmap.bmp"), std::string::npos) << sErr;
    EXPECT_EQ(runprogram::Slurp(sCwd + "/run.out").rfind("frames=30 ", 0), 0u);
}
