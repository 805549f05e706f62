// A game controller, through SDL's own virtual controller and the window
// layer's real event path: the keys it holds, and the program it steers.
// Each test is a process of its own (the scene's state is file-static).

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/Shell.h"
#include "platform/api/Win32.h"
#include "platform/seams/TestSeams.h"
#include "scene/Scene.h"
#include "tests/support/RowName.h"

using seams::PadInput;

namespace
{

constexpr int kArrows[] = {VK_UP, VK_DOWN, VK_LEFT, VK_RIGHT};

bool Down(int nVirtKey)
{
    return (GetKeyState(nVirtKey) & 0x80) != 0;
}

// SDL drops a controller's presses while none of its windows has the
// keyboard's focus, as a program in the background should; an offscreen
// window never gets it. Before SDL starts.
void LetTheControllerInWithoutFocus()
{
    ::setenv("SDL_JOYSTICK_ALLOW_BACKGROUND_EVENTS", "1", 1);
}

// One pump of the window's events, as the loop does before each frame.
void Pump()
{
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE))
        DispatchMessageA(&msg);
}

LRESULT PlainWndProc(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam)
{
    return DefWindowProcA(hWnd, uMsg, wParam, lParam);
}

// The offscreen backend's window, SDL's video up with no device, made once
// for every row and kept to the end of the process: SDL's video ended
// unloads the GL driver's EGL, which leaves what it still held unreachable.
class PadKeys : public ::testing::Test
{
  protected:
    static void SetUpTestSuite()
    {
        // A run of the whole program before, in the same process, left its window.
        seams::ResetWindowing();
        LetTheControllerInWithoutFocus();
        seams::UseBackend(platform::Backend::Offscreen);
        WNDCLASSEXA wc{};
        wc.cbSize = sizeof wc;
        wc.lpfnWndProc = PlainWndProc;
        wc.lpszClassName = "PadKeys";
        RegisterClassExA(&wc);
        s_hWnd = CreateWindowExA(0, "PadKeys", "PadKeys", 0, 0, 0, 64, 64, nullptr, nullptr,
                                 nullptr, nullptr);
    }
    void SetUp() override
    {
        ASSERT_NE(s_hWnd, nullptr) << "no offscreen window";
        iPad = seams::PlugInVirtualController();
        ASSERT_GE(iPad, 0);
        Pump();
    }
    void TearDown() override
    {
        seams::PullOutVirtualController(iPad);
        Pump();
    }

    // The cursor keys that read as down, as a set of the VK codes.
    static std::vector<int> ArrowsDown()
    {
        std::vector<int> down;
        for (int nKey : kArrows)
            if (Down(nKey))
                down.push_back(nKey);
        return down;
    }

    static inline HWND s_hWnd = nullptr;
    int iPad = -1;
};

struct HoldCase
{
    const char* szName;
    PadInput eInput;
    int iValue;
    std::vector<int> held; // the cursor keys it holds
};

void PrintTo(const HoldCase& c, std::ostream* pOut)
{
    *pOut << c.szName;
}

// The left stick steers past 8000 of its 32767 either way.
const HoldCase kHoldCases[] = {
    {"DpadUp", PadInput::DpadUp, 1, {VK_UP}},
    {"DpadDown", PadInput::DpadDown, 1, {VK_DOWN}},
    {"DpadLeft", PadInput::DpadLeft, 1, {VK_LEFT}},
    {"DpadRight", PadInput::DpadRight, 1, {VK_RIGHT}},
    {"StickUp", PadInput::LeftStickY, -32768, {VK_UP}},
    {"StickDown", PadInput::LeftStickY, 32767, {VK_DOWN}},
    {"StickLeft", PadInput::LeftStickX, -32768, {VK_LEFT}},
    {"StickRight", PadInput::LeftStickX, 32767, {VK_RIGHT}},
    {"StickJustPastTheDeadZone", PadInput::LeftStickX, 8001, {VK_RIGHT}},
    {"StickJustPastTheDeadZoneUp", PadInput::LeftStickY, -8001, {VK_UP}},
    {"StickAtTheDeadZone", PadInput::LeftStickX, 8000, {}},
    {"StickAtTheDeadZoneUp", PadInput::LeftStickY, -8000, {}},
};

class PadHolds : public PadKeys, public ::testing::WithParamInterface<HoldCase>
{
};

} // namespace

TEST_P(PadHolds, TheCursorKeyWhileHeldAndNoneOnceLetGoOrPulledOut)
{
    const HoldCase& c = GetParam();
    ASSERT_EQ(ArrowsDown(), std::vector<int>{}) << "a controller at rest holds nothing";
    seams::SetVirtualControllerInput(iPad, c.eInput, c.iValue);
    Pump();
    EXPECT_EQ(ArrowsDown(), c.held);
    EXPECT_FALSE(Down(VK_SPACE));
    EXPECT_FALSE(Down(VK_ESCAPE));
    seams::SetVirtualControllerInput(iPad, c.eInput, 0);
    Pump();
    EXPECT_EQ(ArrowsDown(), std::vector<int>{}) << "let go";

    seams::SetVirtualControllerInput(iPad, c.eInput, c.iValue);
    Pump();
    EXPECT_EQ(ArrowsDown(), c.held);
    seams::PullOutVirtualController(iPad);
    iPad = -1;
    Pump();
    EXPECT_EQ(ArrowsDown(), std::vector<int>{}) << "pulled out while held";
}

INSTANTIATE_TEST_SUITE_P(Inputs, PadHolds, ::testing::ValuesIn(kHoldCases), RowName());

// ---------------------------------------------------------------------------
// The program itself, offscreen, with a controller plugged in once it runs:
// the d-pad steers the ball as the up key does, a pulled-out controller lets
// go of it, the south button switches the wireframe once per press however
// it is pressed, and Back ends the program with 0 as Escape does.

namespace
{

enum class Act
{
    PlugIn,
    PullOut,
    Set,      // eInput to iValue
    Tap,      // eInput pressed and let go before the next frame, with a pump between
    DoubleTap // two taps before the next frame
};

struct Step
{
    int iFrame; // after this frame is presented
    Act eAct;
    PadInput eInput = PadInput::South;
    int iValue = 0;
};

// The script, frame by frame. Frames 6 to 35 read the d-pad's up (30 frames);
// the controller is pulled out with the d-pad's left held at 45.
const Step kScript[] = {
    {1, Act::PlugIn},
    {5, Act::Set, PadInput::DpadUp, 1},
    {35, Act::Set, PadInput::DpadUp, 0},
    {40, Act::Set, PadInput::DpadLeft, 1},
    {45, Act::PullOut},
    {50, Act::PlugIn},
    {60, Act::Set, PadInput::South, 1}, // held for 30 frames: one press
    {90, Act::Set, PadInput::South, 0},
    {100, Act::Tap, PadInput::South},
    {110, Act::DoubleTap, PadInput::South},
    {150, Act::Set, PadInput::Back, 1},
};
constexpr int kBackFrame = 150;

struct PadRun
{
    int iFrames = 0;
    int iPad = -1;
    std::vector<int> spaceFrames; // the frames whose polls saw Space down
    std::vector<Vec3> ball;       // the ball's place after each frame, [0] after frame 1
    std::vector<bool> wireframe;  // whether each frame drew any triangle as lines
    seams::DrawRecord records[64];
};

void PressAndLetGo(int iPad, PadInput eInput)
{
    seams::SetVirtualControllerInput(iPad, eInput, 1);
    Pump();
    seams::SetVirtualControllerInput(iPad, eInput, 0);
    Pump();
}

void OnPresent(void* pContext)
{
    PadRun& run = *static_cast<PadRun*>(pContext);
    ++run.iFrames;
    run.ball.push_back(scene_state::BallPos());
    bool bLines = false;
    for (std::size_t i = 0; i < std::min<std::size_t>(seams::TraceCount(), 64); ++i)
        bLines |= run.records[i].states.dwFillMode == D3DFILL_WIREFRAME;
    run.wireframe.push_back(bLines);
    seams::StartTrace(run.records, 64);
    // The polls of this frame, Space's inside it and Escape's after it, see
    // what GetKeyState answers until the next pump.
    if (Down(VK_SPACE))
        run.spaceFrames.push_back(run.iFrames);
    for (const Step& step : kScript)
    {
        if (step.iFrame != run.iFrames)
            continue;
        switch (step.eAct)
        {
        case Act::PlugIn:
            run.iPad = seams::PlugInVirtualController();
            break;
        case Act::PullOut:
            seams::PullOutVirtualController(run.iPad);
            run.iPad = -1;
            break;
        case Act::Set:
            seams::SetVirtualControllerInput(run.iPad, step.eInput, step.iValue);
            break;
        case Act::DoubleTap:
            PressAndLetGo(run.iPad, step.eInput);
            [[fallthrough]];
        case Act::Tap:
            PressAndLetGo(run.iPad, step.eInput);
            break;
        }
    }
}

float Travel(const Vec3& a, const Vec3& b)
{
    return std::hypot(b.x - a.x, b.z - a.z);
}

} // namespace

TEST(PadRunsTheProgram, SteersSwitchesOncePerPressAndBackEndsWithZero)
{
    static PadRun run;
    LetTheControllerInWithoutFocus();
    seams::UseBackend(platform::Backend::Offscreen);
    seams::UseSimulatedClock(true);
    seams::CaptureMessageBoxes(true);
    seams::SetMediaFolder(SKERRY_SOURCE_MEDIA);
    seams::SetPresentHook(OnPresent, &run);
    seams::StartTrace(run.records, 64);

    EXPECT_EQ(WinMain(nullptr, nullptr, nullptr, 0), 0);
    seams::SetPresentHook(nullptr, nullptr);
    seams::StopTrace();
    EXPECT_EQ(seams::LiveDeviceObjects(), 0);
    ASSERT_GE(run.iPad, 0) << "no virtual controller";
    // The frame after Back's press reads Escape, and the loop ends after it.
    EXPECT_EQ(run.iFrames, kBackFrame + 1);
    ASSERT_GE(run.ball.size(), 60u);

    // 30 frames of the up key's step, 0.01 along the camera's heading.
    const auto Ball = [&](int iFrame) { return run.ball[static_cast<std::size_t>(iFrame - 1)]; };
    EXPECT_NEAR(Travel(Ball(5), Ball(35)), 0.30f, 1e-4f);
    EXPECT_EQ(Travel(Ball(35), Ball(40)), 0.0f) << "the d-pad let go";
    EXPECT_GT(Travel(Ball(40), Ball(45)), 0.0f) << "the d-pad's left";
    EXPECT_EQ(Travel(Ball(46), Ball(60)), 0.0f) << "pulled out while held";

    // One frame per press: the press held for 30 frames, the tap between two
    // frames, and each of the two taps between the same two frames.
    EXPECT_EQ(run.spaceFrames, (std::vector<int>{61, 101, 111, 112}));
    ASSERT_GE(run.wireframe.size(), 140u) << "the run ended before the frames looked at below";
    const auto Lines = [&](int iFrame) {
        return run.wireframe[static_cast<std::size_t>(iFrame - 1)];
    };
    EXPECT_FALSE(Lines(60));
    EXPECT_TRUE(Lines(95)) << "the held press switched to wireframe";
    EXPECT_FALSE(Lines(105)) << "the tap switched back";
    EXPECT_FALSE(Lines(140)) << "two taps switched twice";
}
