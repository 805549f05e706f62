// The launcher itself: what a program it starts is given, that nothing it
// started outlives the test, and that what cannot run fails and says why.

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <optional>
#include <string>
#include <sys/stat.h>

#include "Launcher.h"
#include "tests/support/RowName.h"

namespace
{

// Sets (or with no value removes) a variable of the test process, and puts
// back what was there however the scope is left.
class ScopedVariable
{
  public:
    ScopedVariable(const char* szName, const char* szValue) : sName(szName)
    {
        if (const char* szOld = std::getenv(szName))
            old = szOld;
        if (szValue)
            setenv(szName, szValue, 1);
        else
            unsetenv(szName);
    }
    ~ScopedVariable()
    {
        if (old)
            setenv(sName.c_str(), old->c_str(), 1);
        else
            unsetenv(sName.c_str());
    }

  private:
    std::string sName;
    std::optional<std::string> old;
};

std::string EnvironmentOfAProgram(const CXDisplay& x, const std::vector<std::string>& environment)
{
    CXProgram env;
    EXPECT_TRUE(
        env.Start(x, {.sProgram = "env", .sWorkDir = WorkDir("env"), .environment = environment}));
    EXPECT_EQ(env.WaitExit(), 0) << env.Stderr();
    return "\n" + env.Stdout();
}

bool Has(const std::string& sEnv, const std::string& sLine)
{
    return sEnv.find("\n" + sLine + "\n") != std::string::npos;
}

} // namespace

TEST(Launcher, AProgramSeesOnlyTheTestsOwnDisplay)
{
    // A desktop as a developer has one: a window manager, and SDL pointed at
    // a driver of its own.
    CXDisplay desktop;
    ASSERT_TRUE(desktop.Start(true));
    ScopedVariable display("DISPLAY", desktop.Name().c_str());
    ScopedVariable wayland("WAYLAND_DISPLAY", "wayland-0");
    ScopedVariable driver("SDL_VIDEODRIVER", "offscreen");
    ScopedVariable kept("SKERRY_KEPT", "1");

    CXDisplay x;
    ASSERT_TRUE(x.Start());
    ASSERT_NE(x.Name(), desktop.Name());
    const std::string sEnv = EnvironmentOfAProgram(x, {"SKERRY_SET=2", "SKERRY_KEPT"});
    EXPECT_TRUE(Has(sEnv, "DISPLAY=" + x.Name())) << sEnv;
    EXPECT_EQ(sEnv.find("WAYLAND_DISPLAY="), std::string::npos) << sEnv;
    EXPECT_EQ(sEnv.find("SDL_VIDEODRIVER="), std::string::npos) << sEnv;
    EXPECT_TRUE(Has(sEnv, "SKERRY_SET=2")) << sEnv;
    EXPECT_EQ(sEnv.find("SKERRY_KEPT="), std::string::npos) << "a bare name removes" << sEnv;
    EXPECT_TRUE(Has(sEnv, "PATH=" + std::string(std::getenv("PATH")))) << sEnv;
}

TEST(Launcher, LeavingTheScopeEndsEverythingItStarted)
{
    const char* szDisplay = std::getenv("DISPLAY");
    const std::string sBefore = szDisplay ? szDisplay : "(unset)";
    pid_t pid = -1, server = -1, wm = -1;
    // As a failed ASSERT leaves a test: by return, with all still running.
    [&] {
        CXDisplay x;
        ASSERT_TRUE(x.Start(true));
        CXProgram app;
        ASSERT_TRUE(
            app.Start(x, {.sProgram = "sleep", .sWorkDir = WorkDir("sleep"), .args = {"600"}}));
        pid = app.Pid();
        server = x.ServerPid();
        wm = x.WindowManagerPid();
    }();
    // By process, not by display: another test may already have a new server
    // on the number this one freed.
    for (const auto& [szWhat, started] :
         {std::pair{"the program", pid}, {"the server", server}, {"the window manager", wm}})
    {
        ASSERT_GT(started, 0) << szWhat;
        EXPECT_EQ(kill(started, 0), -1) << szWhat << " still runs";
        EXPECT_EQ(errno, ESRCH) << szWhat << " was not reaped";
    }
    szDisplay = std::getenv("DISPLAY");
    EXPECT_EQ(szDisplay ? szDisplay : "(unset)", sBefore);
}

namespace
{

enum class Missing
{
    Server,        // no Xvfb
    WindowManager, // Xvfb, but no openbox
    KeyTool,       // no xdotool
    Program,
    WorkDir,
};

struct Row
{
    const char* szName;
    Missing eMissing;
    const char* szSays;
};

void PrintTo(const Row& row, std::ostream* pOut)
{
    *pOut << row.szName;
}

const Row kRows[] = {
    {"NoXvfb", Missing::Server, "cannot run Xvfb: No such file or directory"},
    {"NoOpenbox", Missing::WindowManager, "cannot run openbox: No such file or directory"},
    {"NoXdotool", Missing::KeyTool, "cannot run xdotool: No such file or directory"},
    {"NoProgram", Missing::Program, "cannot run /nonexistent/skerry: No such file or directory"},
    {"NoWorkDir", Missing::WorkDir, "cannot enter /nonexistent"},
};

class CannotRun : public ::testing::TestWithParam<Row>
{
};

// A PATH holding only Xvfb, so the server starts and nothing else is found.
std::string PathWithOnlyXvfb()
{
    const std::string sDir = WorkDir("only-xvfb", {});
    std::string sXvfb;
    for (const char* szDir : {"/usr/bin", "/usr/local/bin", "/bin"})
    {
        struct stat st;
        if (stat((std::string(szDir) + "/Xvfb").c_str(), &st) == 0)
            sXvfb = std::string(szDir) + "/Xvfb";
    }
    EXPECT_EQ(symlink(sXvfb.c_str(), (sDir + "/Xvfb").c_str()), 0) << sXvfb;
    return sDir;
}

} // namespace

TEST_P(CannotRun, FailsAndSaysWhy)
{
    const Row& row = GetParam();
    CXDisplay x;
    ::testing::AssertionResult result = ::testing::AssertionSuccess();
    if (row.eMissing == Missing::Server)
    {
        ScopedVariable path("PATH", "/nonexistent");
        result = x.Start();
    }
    else if (row.eMissing == Missing::WindowManager)
    {
        ScopedVariable path("PATH", PathWithOnlyXvfb().c_str());
        result = x.Start(true);
    }
    else
    {
        ASSERT_TRUE(x.Start());
        CXProgram app;
        if (row.eMissing == Missing::KeyTool)
        {
            ScopedVariable path("PATH", "/nonexistent");
            result = x.TapKey(DefaultRootWindow(x.Connection()), "Escape");
        }
        else if (row.eMissing == Missing::Program)
            result = app.Start(x, {.sProgram = "/nonexistent/skerry", .sWorkDir = WorkDir("none")});
        else
            result = app.Start(x, {.sProgram = SKERRY_BINARY, .sWorkDir = "/nonexistent"});
    }
    EXPECT_FALSE(result);
    EXPECT_NE(std::string(result.message()).find(row.szSays), std::string::npos)
        << result.message();
}

INSTANTIATE_TEST_SUITE_P(Tools, CannotRun, ::testing::ValuesIn(kRows), RowName());
