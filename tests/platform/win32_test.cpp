// The window layer with no display: the message queue, simulated input and
// clock, bounded formatting, message boxes and media paths.

#include <gtest/gtest.h>

#include <chrono>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include "platform/api/Win32.h"
#include "platform/os/Files.h"
#include "platform/os/FrameStatistics.h"
#include "platform/seams/TestSeams.h"

namespace
{

// Global because the window procedure is a plain function pointer and can carry no state of its
// own. SetUp zeroes both counters, so counts do not run on from one test to the next in the same
// process.
int g_iDestroys = 0;
int g_iOthers = 0;

// WM_DESTROY ends here: it is counted, posts the quit with exit code 0 and never reaches the
// default handling. The rest goes on to DefWindowProcA, which answers WM_CLOSE by destroying the
// window and so comes back here with WM_DESTROY.
LRESULT CountingWndProc(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam)
{
    if (uMsg == WM_DESTROY)
    {
        ++g_iDestroys;
        PostQuitMessage(0);
        return 0;
    }
    ++g_iOthers;
    return DefWindowProcA(hWnd, uMsg, wParam, lParam);
}

// Windowing is reset both before and after a test, since a test may leave its window and its
// registered class behind, as the frame-run test does.
struct NullWindow : ::testing::Test
{
    void SetUp() override
    {
        seams::UseBackend(platform::Backend::Null);
        seams::ResetWindowing();
        g_iDestroys = 0;
        g_iOthers = 0;
    }
    void TearDown() override
    {
        seams::ResetWindowing();
        platform::os::ResetFrameRun();
    }

    // Registers the class as well as making the window, so a second call in one test would
    // register the same name again. The check is an EXPECT because an ASSERT cannot return from a
    // function with a result; callers test the handle instead.
    HWND Create()
    {
        WNDCLASSEXA wc{};
        wc.cbSize = sizeof wc;
        wc.style = CS_CLASSDC;
        wc.lpfnWndProc = CountingWndProc;
        wc.hInstance = GetModuleHandleA(nullptr);
        wc.lpszClassName = "Test Window";
        EXPECT_NE(RegisterClassExA(&wc), 0);
        return CreateWindowExA(WS_EX_LEFT, "Test Window", "Test Window", WS_OVERLAPPEDWINDOW, 100,
                               100, 600, 600, GetDesktopWindow(), nullptr, wc.hInstance, nullptr);
    }
};

TEST_F(NullWindow, CloseDestroysTheWindowAndQuitComesLast)
{
    HWND hWnd = Create();
    ASSERT_NE(hWnd, nullptr);
    RECT rect{};
    ASSERT_TRUE(GetClientRect(hWnd, &rect));
    // The client area is the full 600 by 600 asked for: nothing is taken off for a frame, despite
    // the overlapped style.
    EXPECT_EQ(rect.right, 600);
    EXPECT_EQ(rect.bottom, 600);
    ShowWindow(hWnd, SW_SHOWDEFAULT);
    UpdateWindow(hWnd);

    MSG msg{};
    // Showing and updating must leave nothing queued, so that the message found after the close
    // can only come from the close.
    EXPECT_FALSE(PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE));
    // The close button's path: WM_CLOSE through the default handling.
    DefWindowProcA(hWnd, WM_CLOSE, 0, 0);
    // The destroy is delivered inside the call, before any peek; only the quit goes through the
    // queue.
    EXPECT_EQ(g_iDestroys, 1);
    ASSERT_TRUE(PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(msg.message, WM_QUIT);
    EXPECT_FALSE(PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE));
    // A destroyed window is destroyed once and takes no more messages.
    DefWindowProcA(hWnd, WM_CLOSE, 0, 0);
    EXPECT_EQ(g_iDestroys, 1);
    EXPECT_TRUE(UnregisterClassA("Test Window", GetModuleHandleA(nullptr)));
    EXPECT_FALSE(UnregisterClassA("Test Window", GetModuleHandleA(nullptr)));
}

TEST_F(NullWindow, PeekWithoutRemoveLeavesTheQuit)
{
    PostQuitMessage(3);
    MSG msg{};
    // Flags of 0 leave the message queued, so this peek and the next see the same quit and the
    // third finds nothing.
    ASSERT_TRUE(PeekMessageA(&msg, nullptr, 0, 0, 0));
    ASSERT_TRUE(PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(msg.message, WM_QUIT);
    EXPECT_EQ(msg.wParam, 3u);
    EXPECT_FALSE(PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE));
}

// A --frames run is armed when the command line is read, long before the
// window, the device and the media are ready: its time starts when the window
// is shown, on every backend, so the set-up is no part of the first frame.
TEST_F(NullWindow, AFramesRunsTimeStartsWhenTheWindowIsShown)
{
    ASSERT_TRUE(platform::os::StartFrameRun(1));
    // Set-up that a clock started at the arming would count.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    // Taken before the window is made and shown, and compared after the frame is counted, so
    // fSince is an upper bound on the run's time. A clock started at the arming would exceed it by
    // about the 50 ms slept.
    const auto shown = std::chrono::steady_clock::now();
    HWND hWnd = Create();
    ASSERT_NE(hWnd, nullptr);
    ShowWindow(hWnd, SW_SHOWDEFAULT);
    EXPECT_TRUE(platform::os::CountPresentedFrame());
    const double fSince =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - shown).count();

    std::FILE* pOut = std::tmpfile();
    platform::os::PrintFrameSummary(pOut);
    std::rewind(pOut);
    char szLine[256] = "";
    ASSERT_NE(std::fgets(szLine, sizeof szLine, pOut), nullptr);
    std::fclose(pOut);
    const char* szSeconds = std::strstr(szLine, " seconds=");
    ASSERT_NE(szSeconds, nullptr) << szLine;
    // Printed to the millisecond: at most half of one more than it was.
    EXPECT_LE(std::atof(szSeconds + std::strlen(" seconds=")), fSince + 0.0005) << szLine;
}

TEST_F(NullWindow, AnUnregisteredClassGivesNoWindow)
{
    EXPECT_EQ(CreateWindowExA(0, "Nobody", "Nobody", WS_OVERLAPPEDWINDOW, 0, 0, 600, 600, nullptr,
                              nullptr, nullptr, nullptr),
              nullptr);
}

TEST(SimulatedInput, KeysAndClockAnswerFromTheSeams)
{
    seams::UseSimulatedKeys(true);
    seams::ReleaseAllKeys();
    const int aKeys[] = {VK_ESCAPE, VK_SPACE, VK_LEFT, VK_UP, VK_RIGHT, VK_DOWN};
    for (int iKey : aKeys)
    {
        // Keys stay down as the loop goes on, so this also shows that holding the earlier ones
        // does not press the next.
        EXPECT_EQ(GetKeyState(iKey) & 0x80, 0) << iKey;
        seams::SetKeyDown(iKey, true);
        EXPECT_NE(GetKeyState(iKey) & 0x80, 0) << iKey;
        EXPECT_LT(GetKeyState(iKey), 0) << "the high bit is set too";
    }
    seams::SetKeyDown(VK_SPACE, false);
    EXPECT_EQ(GetKeyState(VK_SPACE) & 0x80, 0);
    EXPECT_NE(GetKeyState(VK_UP) & 0x80, 0);
    seams::ReleaseAllKeys();
    EXPECT_EQ(GetKeyState(VK_UP) & 0x80, 0);
    seams::SetKeyDown(-1, true); // out of range: ignored
    seams::SetKeyDown(4096, true);
    seams::UseSimulatedKeys(false);

    seams::UseSimulatedClock(true);
    seams::SetTickCount(0xFFFFFFFFu);
    EXPECT_EQ(GetTickCount(), 0xFFFFFFFFu);
    seams::SetTickCount(0);
    EXPECT_EQ(GetTickCount(), 0u);
    seams::UseSimulatedClock(false);
    DWORD dwFirst = GetTickCount();
    usleep(20000);
    // For example, from 0xFFFFFFF0 to 4 gives 20. The sleep is 20 ms; the bounds leave room for a
    // coarse tick below and a busy machine above.
    DWORD dwElapsed = GetTickCount() - dwFirst; // wraps as unsigned
    EXPECT_GE(dwElapsed, 15u);
    EXPECT_LT(dwElapsed, 5000u);
}

TEST(Format, WsprintfCutsToItsBuffer)
{
    char szShort[8];
    // Eight bytes hold seven characters and the terminator. The result counts what was kept, not
    // the twelve characters snprintf would report.
    EXPECT_EQ(wsprintfA(szShort, "%s", "abcdefghijkl"), 7);
    EXPECT_STREQ(szShort, "abcdefg");
    char szFits[200];
    EXPECT_EQ(wsprintfA(szFits, " Press Escape to Exit\n Frames Per Second: %d", 1234), 46);
    EXPECT_STREQ(szFits, " Press Escape to Exit\n Frames Per Second: 1234");
    // A percent sign in an argument is plain text, not a format.
    EXPECT_EQ(wsprintfA(szFits, "%s", "100% sure"), 9);
    EXPECT_STREQ(szFits, "100% sure");
    char szExact[5];
    EXPECT_EQ(wsprintfA(szExact, "%u", 4294967295u), 4);
    EXPECT_STREQ(szExact, "4294");
    // A size of 0 has no room even for the terminator. A null format with a real size empties the
    // buffer, replacing the "4294" from before.
    EXPECT_EQ(FormatBounded(szExact, 0, "%d", 1), 0);
    EXPECT_EQ(FormatBounded(szExact, sizeof szExact, nullptr), 0);
    EXPECT_STREQ(szExact, "");
}

TEST(MessageBox, CaptureRecordsAndReturnsAtOnce)
{
    seams::CaptureMessageBoxes(true);
    seams::ClearMessageBoxes();
    testing::internal::CaptureStderr();
    EXPECT_EQ(MessageBoxA(nullptr, "Error Loading Bitmap", "Error", MB_OK), 1);
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(seams::MessageBoxCount(), 1);
    EXPECT_STREQ(seams::LastMessageBoxText(), "Error Loading Bitmap");
    EXPECT_STREQ(seams::LastMessageBoxCaption(), "Error");
    EXPECT_NE(err.find("Error Loading Bitmap"), std::string::npos);
    seams::ClearMessageBoxes();
    EXPECT_EQ(seams::MessageBoxCount(), 0);
    seams::CaptureMessageBoxes(false);
}

TEST(ProgramPaths, BackslashesBecomeSlashesAndMediaGoesToItsFolder)
{
    ASSERT_TRUE(platform::os::SetMediaFolder("/elsewhere/media"));
    char szOut[256];
    struct Case
    {
        const char* szIn;
        const char* szOut;
    };
    // The folder is replaced only when "media" is the whole first part of the path, with either
    // separator; "mediax" merely has its backslashes turned.
    const Case aCases[] = {{"media\\hm.bmp", "/elsewhere/media/hm.bmp"},
                           {"media/hm.bmp", "/elsewhere/media/hm.bmp"},
                           {"a\\b\\c.txt", "a/b/c.txt"},
                           {"mediax\\c.txt", "mediax/c.txt"},
                           {"", ""}};
    for (const Case& c : aCases)
    {
        ASSERT_TRUE(PlatformNativePath(c.szIn, szOut, sizeof szOut)) << c.szIn;
        EXPECT_STREQ(szOut, c.szOut);
    }
    // "/elsewhere/media/" is 17 characters, 18 with the terminator, and fits in 20. Adding
    // "toolong.bmp" needs 29, which is refused rather than cut short.
    char szTiny[20];
    EXPECT_FALSE(PlatformNativePath("media\\toolong.bmp", szTiny, sizeof szTiny));
    EXPECT_TRUE(PlatformNativePath("media\\", szTiny, sizeof szTiny));
    platform::os::SetMediaFolder(nullptr);
}

} // namespace
