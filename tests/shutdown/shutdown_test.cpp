// The program's entry point, run to its end on the null device in each way it
// can end. Each row is its own process (the scene's state is file-static).

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "app/Shell.h"
#include "platform/api/Win32.h"
#include "platform/seams/TestSeams.h"
#include "tests/support/RowName.h"
#include "tests/support/TestFolder.h"

namespace fs = std::filesystem;

namespace
{

enum class Ending
{
    Escape,
    WindowClosed,
    SceneCannotBeBuilt,
    NoDisplay,
};

struct Case
{
    const char* szName;
    Ending eEnding;
    int iStatus;
    bool bFrames; // whether any frame is presented before the end
};

const Case kCases[] = {
    {"Escape", Ending::Escape, 0, true},
    {"WindowClosed", Ending::WindowClosed, 0, true},
    {"SceneCannotBeBuilt", Ending::SceneCannotBeBuilt, 1, false},
    {"NoDisplay", Ending::NoDisplay, 1, false},
};

struct Script
{
    Ending eEnding;
    int iFrames = 0;
};

// After the third frame the user ends the program: holds Escape, or closes
// the window, which reaches the window procedure as the dispatcher delivers it.
void OnPresent(void* pContext)
{
    Script& run = *static_cast<Script*>(pContext);
    if (++run.iFrames != 3)
        return;
    if (run.eEnding == Ending::Escape)
        seams::SetKeyDown(VK_ESCAPE, true);
    else
        WndProc(g_hWindow, WM_CLOSE, 0, 0);
}

class Shutdown : public ::testing::TestWithParam<Case>
{
  protected:
    void TearDown() override { fs::remove_all(dir); }
    fs::path dir = testfolder::Make("skerry-shutdown");
};

void PrintTo(const Case& c, std::ostream* pOut)
{
    *pOut << c.szName;
}

} // namespace

TEST_P(Shutdown, EndsWithItsStatusAndNoDeviceObjectAlive)
{
    const Case& c = GetParam();
    seams::UseSimulatedKeys(true);
    seams::UseSimulatedClock(true);
    seams::CaptureMessageBoxes(true);
    seams::UseBackend(platform::Backend::Null);
    seams::SetMediaFolder(SKERRY_SOURCE_MEDIA);
    if (c.eEnding == Ending::SceneCannotBeBuilt)
    {
        // The real media, less the ocean texture: the water's error stops set-up.
        fs::copy(SKERRY_SOURCE_MEDIA, dir, fs::copy_options::recursive);
        fs::remove(dir / "ocean" / "ocean.jpg");
        seams::SetMediaFolder(dir.string().c_str());
    }
    if (c.eEnding == Ending::NoDisplay)
    {
        seams::UseBackend(platform::Backend::Window);
        ::unsetenv("DISPLAY");
        ::unsetenv("WAYLAND_DISPLAY");
        ::unsetenv("SDL_VIDEODRIVER");
    }
    Script run{c.eEnding};
    seams::SetPresentHook(OnPresent, &run);

    EXPECT_EQ(WinMain(nullptr, nullptr, nullptr, 0), c.iStatus);
    EXPECT_EQ(seams::LiveDeviceObjects(), 0);
    EXPECT_EQ(g_pDevice, nullptr);
    if (c.bFrames)
        EXPECT_EQ(run.iFrames, 3) << "ends at the frame it was told to, not later";
    else
        EXPECT_EQ(run.iFrames, 0);
    if (c.eEnding == Ending::SceneCannotBeBuilt)
    {
        EXPECT_EQ(seams::MessageBoxCount(), 1);
        EXPECT_STREQ(seams::LastMessageBoxText(),
                     " Error Setting Texture In 'CXSurface::SetTexture(..)'");
    }
}

INSTANTIATE_TEST_SUITE_P(Endings, Shutdown, ::testing::ValuesIn(kCases), RowName());
