// The window under a real window manager, on an X server of the test's own:
// the frame keeps the outer size and place the program asks for, and the
// client area is what is left inside it.

#include <string>

#include "Launcher.h"

namespace
{

bool Near(int a, int b)
{
    return a >= b - 2 && a <= b + 2;
}

} // namespace

TEST(WindowManager, TheFrameKeepsTheOuterSizeAndTheClientIsWhatIsLeft)
{
    CXDisplay x;
    ASSERT_TRUE(x.Start(true));
    CXProgram app;
    ASSERT_TRUE(app.Start(x, {.sProgram = SKERRY_BINARY, .sWorkDir = WorkDir("window-manager")}));
    const Window w = x.FindWindow("Skerry");
    ASSERT_NE(w, 0u) << app.Stderr();
    // The window manager frames the window some events after it is shown, and
    // the program then fits its client into the frame: wait for both.
    Display* pDisplay = x.Connection();
    Box client{}, frame{};
    PollUntil(20.0, [&] {
        client = RootBox(pDisplay, w);
        frame = RootBox(pDisplay, FrameOf(pDisplay, w));
        return FrameOf(pDisplay, w) != w && Near(frame.nWidth, 600) && Near(frame.nHeight, 600) &&
               client.nHeight < 600;
    });
    EXPECT_NEAR(frame.nWidth, 600, 2);
    EXPECT_NEAR(frame.nHeight, 600, 2);
    EXPECT_NEAR(frame.x, 100, 2);
    EXPECT_NEAR(frame.y, 100, 2);
    EXPECT_LT(client.nHeight, 600) << "the title bar is inside the 600 pixels";
    EXPECT_GT(client.y, frame.y);
    ASSERT_TRUE(x.HoldKeyUntil(w, "Escape", [&] { return app.Ended(); }));
    EXPECT_EQ(app.WaitExit(), 0) << app.Stderr();
}
