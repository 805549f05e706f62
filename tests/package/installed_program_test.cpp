// The installed program as a user meets it: started by its name, as the menu
// and a shell start it, from the root folder, under an X server of the
// test's own. Built with the tests but never run by ctest, which would meet
// whatever skerry the machine has installed: the clean room runs it in a
// system that holds the packages, Xvfb and nothing else (scripts/cleanroom).

// The launcher first: it brings gtest before Xlib's None and Bool macros.
#include "Launcher.h"

#include <string>

#include "tests/support/TestFolder.h"

namespace
{

class InstalledProgram : public ::testing::Test
{
  protected:
    void SetUp() override { ASSERT_TRUE(x.Start()); }

    // The run's stdout.txt and stderr.txt: its working folder, /, is not the
    // user's to write in.
    TestFolder output{"skerry-installed"};
    const std::string sOutput = output.Path().string();
    CXDisplay x;
    CXProgram app;
};

} // namespace

TEST_F(InstalledProgram, ShowsTheSceneAndEndsWhenItsWindowIsClosed)
{
    ASSERT_TRUE(app.Start(x, {.sProgram = "skerry", .sWorkDir = "/", .sOutputDir = sOutput}));
    const Window w = x.FindWindow("Skerry");
    ASSERT_NE(w, 0u) << "no window; stderr: " << app.Stderr();
    // The whole scene: the media were found where the data package put them.
    EXPECT_TRUE(ShowsTheScene(x, w)) << "stderr: " << app.Stderr();
    x.SendClose(w);
    EXPECT_EQ(app.WaitExit(), 0) << app.Stderr();
    EXPECT_EQ(app.Stderr(), "");
}

TEST_F(InstalledProgram, RunsTheFramesAskedForAndPrintsTheirFigures)
{
    ASSERT_TRUE(app.Start(x, {.sProgram = "skerry",
                              .sWorkDir = "/",
                              .sOutputDir = sOutput,
                              .args = {"--frames", "120"}}));
    EXPECT_EQ(app.WaitExit(60.0), 0) << app.Stderr();
    EXPECT_EQ(app.Stdout().rfind("frames=120 ", 0), 0u) << app.Stdout();
    EXPECT_EQ(app.Stderr(), "");
}
