#pragma once
// The fixture of the end-to-end tests that run a program as a user does: a
// display of the test's own, the one program it runs there, its window found
// once it shows the scene, and Escape to end it. Both objects end with the
// test, so nothing it started outlives a failed ASSERT.
//
//     TEST_F(ProgramTest, ...)
//     {
//         ASSERT_TRUE(Launch({.sProgram = SKERRY_BINARY, .sWorkDir = WorkDir("escape")}));
//         const Window w = SceneWindow();
//         ASSERT_NE(w, 0u);
//         EXPECT_EQ(EndWithEscape(w), 0) << program.Stderr();
//     }

#include "Launcher.h"
#include "tests/support/RowName.h"

class ProgramTest : public ::testing::Test
{
  protected:
    // Starts the display (openbox on it if asked, and that many screens) and
    // the program there.
    ::testing::AssertionResult Launch(const CXProgram::Launch& launch, bool bWindowManager = false,
                                      int nScreens = 1)
    {
        if (::testing::AssertionResult started = display.Start(bWindowManager, nScreens); !started)
            return started;
        return program.Start(display, launch);
    }

    // The program's window once it shows the scene, or 0 with the failure
    // said and the program's stderr.
    Window SceneWindow()
    {
        const Window w = display.FindWindow("Skerry");
        if (w == 0)
            ADD_FAILURE() << "no window; stderr: " << program.Stderr();
        else if (const ::testing::AssertionResult shown = ShowsTheScene(display, w); !shown)
            ADD_FAILURE() << shown.message() << "; stderr: " << program.Stderr();
        return w;
    }

    // Escape held until the program has ended; its exit status.
    int EndWithEscape(Window w)
    {
        EXPECT_TRUE(display.HoldKeyUntil(w, "Escape", [&] { return program.Ended(); }));
        return program.WaitExit();
    }

    CXDisplay display;
    CXProgram program;
};

// A table of rows, each run as a ProgramTest of its own; name the rows with
// RowName().
template <class Row>
class ProgramTable : public ProgramTest, public ::testing::WithParamInterface<Row>
{
};
