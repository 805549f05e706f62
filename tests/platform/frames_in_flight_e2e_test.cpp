// Two frames in flight show the same frames as one at a time, every one of
// them as the X server received it: a probe whose every frame rewrites a
// buffer, changes its text and, mid-run, makes a texture, releases one and
// makes a buffer again, drawn straight into the window and copied into it;
// and the program's own scene, scripted, with the keys held.

#include "Launcher.h"

#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/RowName.h"

namespace
{

struct Row
{
    const char* szName;
    bool bScene;              // the program's scene through the capture tool, else the probe
    const char* szBackBuffer; // the probe's back buffer side, "" for the client's size
};

void PrintTo(const Row& row, std::ostream* pOut)
{
    *pOut << row.szName;
}

const Row kRows[] = {
    {"ProbeIntoTheWindow", false, ""},
    {"ProbeCopiedIntoTheWindow", false, "300"},
    {"SceneWithKeysHeld", true, ""},
};

constexpr int kProbeFrames = 240;
constexpr int kSceneFrames = 600;

std::vector<std::string> Lines(const std::string& sPath)
{
    std::ifstream in(sPath);
    std::vector<std::string> lines;
    for (std::string s; std::getline(in, s);)
        lines.push_back(s);
    return lines;
}

class FramesInFlight : public ::testing::TestWithParam<Row>
{
  protected:
    // The frames one run showed, a line each; its stderr in sErr.
    std::vector<std::string> Run(const CXDisplay& x, const std::string& sDir, const char* szFrames,
                                 std::string* pErr)
    {
        const Row& row = GetParam();
        const std::string sHashes = sDir + "/hashes.txt";
        CXProgram::Launch launch{.sProgram = row.bScene ? SKERRY_CAPTURE : SKERRY_FRAMES_PROBE,
                                 .sWorkDir = sDir};
        launch.environment = {"LD_PRELOAD=" SKERRY_FRAME_HASHES, "FRAME_HASHES=" + sHashes,
                              "SKERRY_DEBUG=1", std::string("SKERRY_FRAMES_IN_FLIGHT=") + szFrames};
        if (row.bScene)
            launch.args = {"--window",
                           "--out",
                           sDir,
                           "--frames",
                           std::to_string(kSceneFrames),
                           "--keys",
                           "up:100-220,space:300,left:320-420,space:450"};
        else
        {
            launch.environment.push_back("PROBE_MEDIA=" SKERRY_SOURCE_MEDIA);
            launch.environment.push_back("PROBE_FRAMES=" + std::to_string(kProbeFrames));
            if (row.szBackBuffer[0] != '\0')
                launch.environment.push_back(std::string("PROBE_BACK_BUFFER=") + row.szBackBuffer);
        }
        CXProgram app;
        EXPECT_TRUE(app.Start(x, launch));
        EXPECT_EQ(app.WaitExit(120.0), 0) << app.Stderr();
        *pErr = app.Stderr();
        return Lines(sHashes);
    }
};

TEST_P(FramesInFlight, ShowTheFramesOneAtATimeShows)
{
    const Row& row = GetParam();
    CXDisplay x;
    ASSERT_TRUE(x.Start());
    std::string sOneErr, sTwoErr;
    const auto one = Run(x, WorkDir((std::string(row.szName) + "-one").c_str()), "1", &sOneErr);
    const auto two = Run(x, WorkDir((std::string(row.szName) + "-two").c_str()), "2", &sTwoErr);
    EXPECT_NE(sOneErr.find("one frame at a time"), std::string::npos) << sOneErr;
    EXPECT_NE(sTwoErr.find("two frames in flight"), std::string::npos) << sTwoErr;
    const std::size_t nFrames = row.bScene ? kSceneFrames : kProbeFrames;
    ASSERT_EQ(one.size(), nFrames) << sOneErr;
    ASSERT_EQ(two.size(), nFrames) << sTwoErr;
    // Every frame differs from the others, so a frame shown twice or out of
    // turn is a difference too.
    std::set<std::string> distinct(one.begin(), one.end());
    EXPECT_GT(distinct.size(), nFrames * 9 / 10);
    for (std::size_t i = 0; i < nFrames; ++i)
        ASSERT_EQ(two[i], one[i]) << "frame " << i + 1 << " of " << nFrames;
}

INSTANTIATE_TEST_SUITE_P(Cases, FramesInFlight, ::testing::ValuesIn(kRows), RowName());

} // namespace
