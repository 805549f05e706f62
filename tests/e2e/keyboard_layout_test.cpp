// The keys under the keyboard layouts and remappings people set up, each on an
// X server of the test's own whose keymap setxkbmap changes before the
// program starts: the key that types a symbol does what the symbol does,
// wherever the layout puts it.

#include <string>
#include <vector>

#include "Launcher.h"
#include "tests/support/RowName.h"

namespace
{

enum class Effect
{
    Ends,      // the program ends with status 0
    Wireframe, // the clear colour shows between the lines
    Moves,     // the camera follows the ball: most of the picture changes
};

struct LayoutCase
{
    const char* szName;
    std::vector<std::string> setxkbmap; // the keymap's arguments
    const char* szKey; // as xdotool presses it: a symbol, or a number for the key in that place
    Effect eEffect;
};

void PrintTo(const LayoutCase& c, std::ostream* pOut)
{
    *pOut << c.szName;
}

const LayoutCase kLayoutCases[] = {
    // Escape and Caps Lock swapped: Escape is typed by the key in Caps Lock's place.
    {"SwappedEscapeEnds", {"-option", "caps:swapescape"}, "Escape", Effect::Ends},
    // Caps Lock types Escape too: the key in its place (keycode 66) ends the program.
    {"CapsLockAsEscapeEnds", {"-option", "caps:escape"}, "66", Effect::Ends},
    {"DvorakEscapeEnds", {"us", "-variant", "dvorak"}, "Escape", Effect::Ends},
    {"GermanSpaceSwitchesToWireframe", {"de"}, "space", Effect::Wireframe},
    {"DvorakUpMovesTheBall", {"us", "-variant", "dvorak"}, "Up", Effect::Moves},
};

class KeyboardLayout : public ::testing::TestWithParam<LayoutCase>
{
};

} // namespace

TEST_P(KeyboardLayout, TheKeyThatTypesTheSymbolDoesWhatTheSymbolDoes)
{
    const LayoutCase& c = GetParam();
    CXDisplay x;
    ASSERT_TRUE(x.Start());
    const std::string sDir = WorkDir((std::string("layout-") + c.szName).c_str());
    CXProgram keymap;
    ASSERT_TRUE(keymap.Start(x, {.sProgram = "setxkbmap", .sWorkDir = sDir, .args = c.setxkbmap}))
        << "setxkbmap (x11-xkb-utils) is needed";
    ASSERT_EQ(keymap.WaitExit(), 0) << "setxkbmap: " << keymap.Stderr();

    CXProgram app;
    ASSERT_TRUE(app.Start(x, {.sProgram = SKERRY_BINARY, .sWorkDir = sDir}));
    const Window w = x.FindWindow("Skerry");
    ASSERT_NE(w, 0u) << app.Stderr();
    ASSERT_TRUE(ShowsTheScene(x, w)) << app.Stderr();
    const Capture before = x.Grab(w);
    const auto Happened = [&] {
        switch (c.eEffect)
        {
        case Effect::Ends:
            return app.Ended();
        case Effect::Wireframe: {
            const Capture now = x.Grab(w);
            return now.CountColour(kClearColour, 0, 60, now.nWidth, now.nHeight) > 1000;
        }
        case Effect::Moves: {
            const Capture now = x.Grab(w);
            return now.nWidth == before.nWidth &&
                   now.CountDifferent(before, 0, 60, now.nWidth, now.nHeight) >
                       now.nWidth * (now.nHeight - 60) / 2;
        }
        }
        return false;
    };
    EXPECT_TRUE(x.HoldKeyUntil(w, c.szKey, Happened, 10.0)) << c.szName;
    if (!app.Ended())
    {
        ASSERT_TRUE(x.Xdotool({"windowclose", std::to_string(w)}));
    }
    EXPECT_EQ(app.WaitExit(), 0) << app.Stderr();
}

INSTANTIATE_TEST_SUITE_P(Layouts, KeyboardLayout, ::testing::ValuesIn(kLayoutCases), RowName());
