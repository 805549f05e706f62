// The real binary under an X server, ended in each way a user can end it. The
// platform's main reports any device object left alive on stderr and fails
// the exit status, so each row checks both.

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "XSession.h"

namespace
{

constexpr const char* kLeakReport = "device objects still alive at exit";

class ShutdownE2e : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        if (std::getenv("DISPLAY") == nullptr)
            GTEST_SKIP() << "no X display";
        ASSERT_TRUE(x.Ok()) << "cannot open the X display";
    }

    // Waits for the end; any sanitizer report or leak shows in stderr.
    void ExpectExit(int iStatus)
    {
        EXPECT_EQ(x.WaitExit(20.0), iStatus) << x.Stderr();
        EXPECT_EQ(x.Stderr().find(kLeakReport), std::string::npos) << x.Stderr();
    }

    XSession x;
};

} // namespace

TEST_F(ShutdownE2e, Escape)
{
    ASSERT_TRUE(x.Launch(SKERRY_BINARY, WorkDir("escape")));
    const Window w = x.FindWindow("Skerry", 20.0);
    ASSERT_NE(w, 0u) << x.Stderr();
    x.TapKey(w, "Escape");
    ExpectExit(0);
}

TEST_F(ShutdownE2e, WindowClosed)
{
    ASSERT_TRUE(x.Launch(SKERRY_BINARY, WorkDir("close")));
    const Window w = x.FindWindow("Skerry", 20.0);
    ASSERT_NE(w, 0u) << x.Stderr();
    x.SendClose(w);
    ExpectExit(0);
}

TEST_F(ShutdownE2e, SceneCannotBeBuilt)
{
    ASSERT_TRUE(x.Launch(SKERRY_BINARY, WorkDir("noocean", {"ocean/ocean.jpg"})));
    // The only window with the program's name is the message: the main
    // window is never shown.
    const Window box = x.FindWindow("Skerry", 20.0);
    ASSERT_NE(box, 0u) << x.Stderr();
    x.TapKey(box, "Return");
    ExpectExit(1);
}

TEST_F(ShutdownE2e, NoDisplay)
{
    const std::string sDisplay = std::getenv("DISPLAY");
    ::unsetenv("DISPLAY"); // the child inherits the environment at launch
    const bool bLaunched = x.Launch(SKERRY_BINARY, WorkDir("nodisplay"));
    ::setenv("DISPLAY", sDisplay.c_str(), 1);
    ASSERT_TRUE(bLaunched);
    ExpectExit(1);
    EXPECT_NE(x.Stderr().find("no display could be opened"), std::string::npos) << x.Stderr();
}
