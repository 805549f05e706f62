// The tools' command lines: each answers --help on stdout, and refuses a bad
// value with one line naming it, before it draws or writes anything.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "Launcher.h"
#include "tests/support/TestFolder.h"

namespace
{

// The text before the first newline, or the whole string when there is none: find then gives npos,
// which substr takes as "to the end". Empty output gives an empty line, so a silent tool fails the
// comparison instead of breaking it.
std::string FirstLine(const std::string& s)
{
    return s.substr(0, s.find('\n'));
}

} // namespace

// Runs a table of command lines one after another in one shared folder, checks each run's exit
// status and both of its streams, then looks once at what is left in the folder. The checks are
// EXPECTs, so one failing row does not hide the rows after it.
TEST(ToolArguments, HelpAnswersAndBadValuesAreRefusedByName)
{
    // Each refusal names the item at fault, not the whole list: 'up:5,jump:6' is reported as
    // 'jump:6', and '1,,2' as the empty item between its commas. The value 0x100000000 is
    // 4294967296, one past the largest tick count accepted.
    struct Case
    {
        // The program comes first, then its arguments; a row may hold the program alone.
        std::vector<std::string> args;
        int iStatus;
        // Compared in full, so rewording a tool's message means changing its row here too.
        const char* szFirstLine; // of stdout for status 0, of stderr otherwise
    } const cases[] = {
        {{CAPTURE, "--help"}, 0, "Usage: capture [OPTION]..."},
        {{CAPTURE, "--tick-step", "abc"},
         2,
         "capture: --tick-step wants a tick count from 0 to 4294967295, not 'abc'"},
        {{CAPTURE, "--tick-start", "-1"},
         2,
         "capture: --tick-start wants a tick count from 0 to 4294967295, not '-1'"},
        {{CAPTURE, "--tick-start", "0x100000000"},
         2,
         "capture: --tick-start wants a tick count from 0 to 4294967295, not '0x100000000'"},
        {{CAPTURE, "--keys", "up:50-10"},
         2,
         "capture: --keys: 'up:50-10' is not KEY:FIRST-LAST (keys up, down, left, right, space, "
         "escape; frames from 1, the last not before the first)"},
        {{CAPTURE, "--keys", "up:5,jump:6"},
         2,
         "capture: --keys: 'jump:6' is not KEY:FIRST-LAST (keys up, down, left, right, space, "
         "escape; frames from 1, the last not before the first)"},
        {{CAPTURE, "--keys", "up:0-3"},
         2,
         "capture: --keys: 'up:0-3' is not KEY:FIRST-LAST (keys up, down, left, right, space, "
         "escape; frames from 1, the last not before the first)"},
        {{CAPTURE, "--keys", "up:3-"},
         2,
         "capture: --keys: 'up:3-' is not KEY:FIRST-LAST (keys up, down, left, right, space, "
         "escape; frames from 1, the last not before the first)"},
        {{CAPTURE, "--frames", "1,,2"},
         2,
         "capture: --frames: '' is not a frame number (frames counted from 1, at most 32)"},
        {{CAPTURE, "--frames", "0"},
         2,
         "capture: --frames: '0' is not a frame number (frames counted from 1, at most 32)"},
        {{CAPTURE, "--icon-crop", "10,10"},
         2,
         "capture: --icon-crop wants X,Y,SIZE in pixels, not '10,10'"},
        {{CAPTURE, "--media", "/no/such/folder"},
         2,
         "capture: --media wants a folder, not '/no/such/folder'"},
        {{CAPTURE, "--out"}, 2, "capture: option '--out' needs a value"},
        {{CAPTURE, "--fast"}, 2, "capture: unknown option '--fast'"},
        {{CAPTURE, "shots"}, 2, "capture: unexpected argument 'shots'"},
        {{FRAMEBENCH, "--help"}, 0, "Usage: framebench scene|empty|bare FRAMES"},
        {{FRAMEBENCH}, 2, "framebench: no mode given"},
        {{FRAMEBENCH, "warp", "10"}, 2, "framebench: unknown mode 'warp'"},
        {{FRAMEBENCH, "scene"},
         2,
         "framebench: wants two arguments, a mode and a frame count; got 1"},
        {{FRAMEBENCH, "scene", "ten"},
         2,
         "framebench: FRAMES wants a whole number from 1 to 10000000, not 'ten'"},
        {{MEDIAGEN, "--help"}, 0, "Usage: mediagen [DIR]"},
        {{MEDIAGEN, "--bogus"}, 2, "mediagen: unknown option '--bogus'"},
        {{MEDIAGEN, "a", "b"}, 2, "mediagen: one folder at most, not 2 arguments"},
        {{FRAMERATE, "--help"}, 0, "Usage: bench/framerate.sh [FRAMES] [ROUNDS]"},
        {{FRAMERATE, "abc"},
         2,
         "framerate: FRAMES wants a whole number from 1 to 10000000, not 'abc'"},
        {{FRAMERATE, "100", "0"},
         2,
         "framerate: ROUNDS wants a whole number from 1 to 10000000, not '0'"},
        {{FRAMERATE, "1", "2", "3"},
         2,
         "framerate: at most two arguments, FRAMES and ROUNDS, not 3"},
        {{MINIMISED, "--help"}, 0, "Usage: bench/minimised.sh [SECONDS] [BINARY...]"},
        {{MINIMISED, "abc"},
         2,
         "minimised: SECONDS wants a whole number from 1 to 3600, not 'abc'"},
    };
    // An empty folder of its own: whatever a tool wrongly writes shows up here.
    const TestFolder own;
    // A reference into own, which therefore has to outlive the loop and the folder check below;
    // its destructor then removes the folder.
    const std::filesystem::path& dir = own.Path();
    for (const Case& c : cases)
    {
        const ProgramRun run = RunProgram(c.args, dir.string(), 20.0);
        // The size test keeps args[1] from being read in the row that has no argument. Rows that
        // share an option get the same label, and the expected line tells them apart.
        const std::string sWhat = c.args.size() > 1 ? c.args[0] + " " + c.args[1] : c.args[0];
        EXPECT_EQ(run.iStatus, c.iStatus) << sWhat << "\n" << run.sErr;
        // Chosen by the expected status, not the actual one, so a tool that exits wrongly still
        // has its streams checked against what the row asks for.
        if (c.iStatus == 0)
        {
            EXPECT_EQ(FirstLine(run.sOut), c.szFirstLine) << sWhat;
            EXPECT_EQ(run.sErr, "") << sWhat;
        }
        else
        {
            EXPECT_EQ(FirstLine(run.sErr), c.szFirstLine) << sWhat;
            // The usage may stand anywhere in stderr, since the first line is taken by the
            // refusal.
            EXPECT_NE(run.sErr.find("Usage: "), std::string::npos) << sWhat << ": no usage";
            EXPECT_EQ(run.sOut, "") << sWhat;
        }
    }
    std::vector<std::string> left;
    // Looks at the top level only; a folder made by a tool counts by its own name. Help runs share
    // this folder, so their files would count as well.
    for (const auto& entry : std::filesystem::directory_iterator(dir))
        if (entry.path().filename() != "stdout.txt" && entry.path().filename() != "stderr.txt")
            left.push_back(entry.path().filename().string());
    // The message is evaluated only when the check fails, so front() is never called on an empty
    // list. It names one leftover, not the row that wrote it.
    EXPECT_TRUE(left.empty()) << "a refused run wrote " << left.front();
}
