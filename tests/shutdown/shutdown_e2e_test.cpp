// The real binary ended in each way a user can end it, one row a way. Every
// row checks the exit status, the messages on stderr, that no device object
// outlived the run (the platform's main reports one and fails the status) and
// that no sanitizer report came out: in the sanitizer build a report is the
// verdict, and its exit status alone could pass for the program's own 1.

#include <ostream>
#include <string>
#include <vector>

#include "Launcher.h"

namespace
{

enum class Ending
{
    Escape,
    WindowClosed,
    SceneCannotBeBuilt, // the message box, titled as the program, is answered
    NoDisplay,
};

struct Row
{
    const char* szName;
    Ending eEnding;
    std::vector<const char*> broken; // media files left empty
    int iStatus;
    std::vector<const char*> stderrHas;
};

const Row kRows[] = {
    {"Escape", Ending::Escape, {}, 0, {}},
    {"WindowClosed", Ending::WindowClosed, {}, 0, {}},
    {"SceneCannotBeBuilt",
     Ending::SceneCannotBeBuilt,
     {"ocean/ocean.jpg"},
     1,
     {"Error Setting Texture In 'CXSurface::SetTexture(..)'", "ocean.jpg"}},
    {"NoDisplay", Ending::NoDisplay, {}, 1, {"no display could be opened"}},
};

constexpr const char* kNeverOnStderr[] = {
    "device objects still alive at exit", "ERROR: AddressSanitizer", "ERROR: LeakSanitizer",
    "runtime error:", // UndefinedBehaviorSanitizer
};

void PrintTo(const Row& row, std::ostream* pOut)
{
    *pOut << row.szName;
}

class ShutdownE2e : public ::testing::TestWithParam<Row>
{
  protected:
    CXDisplay x;
    CXProgram app;
};

} // namespace

TEST_P(ShutdownE2e, EndsWithItsStatusAndACleanReport)
{
    const Row& row = GetParam();
    const CXProgram::Launch launch{.sProgram = SKERRY_BINARY,
                                   .sWorkDir = WorkDir(row.szName, row.broken)};

    if (row.eEnding == Ending::NoDisplay)
        ASSERT_TRUE(app.StartWithoutDisplay(launch));
    else
    {
        ASSERT_TRUE(x.Start());
        ASSERT_TRUE(app.Start(x, launch));
        // Before the scene is built the only window with the program's name
        // is the message: the main window is never shown.
        const Window w = x.FindWindow("Skerry");
        ASSERT_NE(w, 0u) << app.Stderr();
        if (row.eEnding == Ending::Escape)
            ASSERT_TRUE(x.HoldKeyUntil(w, "Escape", [&] { return app.Ended(); }));
        else if (row.eEnding == Ending::WindowClosed)
            x.SendClose(w);
        else // the box's button acts on the key's release
            ASSERT_TRUE(x.TapKey(w, "Return"));
    }

    EXPECT_EQ(app.WaitExit(), row.iStatus) << app.Stderr();
    const std::string sErr = app.Stderr();
    for (const char* szText : row.stderrHas)
        EXPECT_NE(sErr.find(szText), std::string::npos) << szText << "\n" << sErr;
    for (const char* szText : kNeverOnStderr)
        EXPECT_EQ(sErr.find(szText), std::string::npos) << szText << "\n" << sErr;
}

INSTANTIATE_TEST_SUITE_P(Endings, ShutdownE2e, ::testing::ValuesIn(kRows),
                         [](const ::testing::TestParamInfo<Row>& info) {
                             return std::string(info.param.szName);
                         });
