// Counting --frames costs no allocation per frame: the room for every frame's
// time is taken when the option is read.

#include <gtest/gtest.h>

#include <cstdio>

#include "platform/os/CommandLine.h"
#include "platform/os/FrameStatistics.h"
#include "tests/support/CountingNew.h"

TEST(FrameCount, AllocatesNothingPerFrame)
{
    char szProgram[] = "skerry", szOption[] = "--frames", szCount[] = "5000";
    char* argv[] = {szProgram, szOption, szCount, nullptr};
    int iStatus = -1;
    ASSERT_TRUE(platform::os::ParseCommandLine(3, argv, stdout, stderr, &iStatus));

    const long iBefore = countingnew::g_iNews;
    bool bEnded = false;
    for (int i = 0; i < 5000; ++i)
        bEnded = platform::os::CountPresentedFrame();
    EXPECT_EQ(countingnew::g_iNews - iBefore, 0);
    EXPECT_TRUE(bEnded);
    platform::os::ResetCommandLine();
}
