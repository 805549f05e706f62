// The window under a real window manager, on an X server of the test's own:
// the frame keeps the outer size and place the program asks for, and the
// client area is what is left inside it.

// gtest first: Xlib defines None as a macro.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <X11/Xlib.h>

#include "tests/support/PrivateDisplay.h"
#include "XSession.h"

namespace
{

// The top-level window the window manager put around w: its child of the root.
Window FrameOf(Display* pDisplay, Window w)
{
    for (;;)
    {
        Window root, parent, *pChildren = nullptr;
        unsigned n = 0;
        if (!XQueryTree(pDisplay, w, &root, &parent, &pChildren, &n))
            return w;
        if (pChildren)
            XFree(pChildren);
        if (parent == root)
            return w;
        w = parent;
    }
}

struct Box
{
    int x, y, nWidth, nHeight;
};

Box RootBox(Display* pDisplay, Window w)
{
    XWindowAttributes a{};
    XGetWindowAttributes(pDisplay, w, &a);
    int x = 0, y = 0;
    Window child;
    XTranslateCoordinates(pDisplay, w, DefaultRootWindow(pDisplay), -a.border_width,
                          -a.border_width, &x, &y, &child);
    return {x, y, a.width + 2 * a.border_width, a.height + 2 * a.border_width};
}

} // namespace

TEST(WindowManager, TheFrameKeepsTheOuterSizeAndTheClientIsWhatIsLeft)
{
    PrivateDisplay display;
    ASSERT_TRUE(display.Start(true));
    const char* szOld = std::getenv("DISPLAY");
    const std::string sOld = szOld ? szOld : "";
    setenv("DISPLAY", display.Name().c_str(), 1);
    {
        XSession x;
        ASSERT_TRUE(x.Ok());
        ASSERT_TRUE(x.Launch(SKERRY_BINARY, WorkDir("window-manager")));
        const Window w = x.FindWindow("Skerry", 20.0);
        ASSERT_NE(w, 0u) << x.Stderr();
        Sleep(2.0); // the frame's size arrives some events after the window is shown
        Display* pDisplay = XOpenDisplay(nullptr);
        ASSERT_NE(pDisplay, nullptr);
        const Box client = RootBox(pDisplay, w);
        const Box frame = RootBox(pDisplay, FrameOf(pDisplay, w));
        XCloseDisplay(pDisplay);
        EXPECT_NEAR(frame.nWidth, 600, 2);
        EXPECT_NEAR(frame.nHeight, 600, 2);
        EXPECT_NEAR(frame.x, 100, 2);
        EXPECT_NEAR(frame.y, 100, 2);
        EXPECT_LT(client.nHeight, 600) << "the title bar is inside the 600 pixels";
        EXPECT_GT(client.y, frame.y);
        x.TapKey(w, "Escape");
        EXPECT_EQ(x.WaitExit(10.0), 0) << x.Stderr();
    }
    if (szOld)
        setenv("DISPLAY", sOld.c_str(), 1);
    else
        unsetenv("DISPLAY");
}
