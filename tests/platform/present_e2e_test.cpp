// How a frame reaches the window, end to end, each test on an X server of its
// own: straight into the window's own buffer, whose depth has the 16 bits of
// the device's own target; the same pixels as the offscreen capture, each
// repeated as a square of them in a scaled window; the back buffer at the
// client area's size under a window manager; and in a window of any other
// size (resized, fullscreen, on a screen that changes size) the frame whole,
// undistorted and centred at the largest size the window holds, black around
// it.

// The launcher first: it brings gtest before Xlib's None and Bool macros.
#include "Launcher.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <png.h>
#include <string>
#include <vector>
#include <X11/Xutil.h>

#include "tests/platform/TestImages.h"
#include "tests/support/RowName.h"

namespace
{

// The probe's line that starts with szStart, without it, or "" when absent.
std::string LineAfter(const std::string& sOut, const std::string& sStart)
{
    const std::size_t iAt = sOut.find(sStart);
    if (iAt == std::string::npos)
        return "";
    const std::size_t iFrom = iAt + sStart.size();
    return sOut.substr(iFrom, sOut.find('\n', iFrom) - iFrom);
}

// The probe's output once it has ended with status 0 ("" otherwise, with a
// failure that says why).
std::string ProbeRun(const CXDisplay& x, const char* szDir, std::vector<std::string> environment)
{
    CXProgram probe;
    if (!probe.Start(x, {.sProgram = SKERRY_WINDOW_PROBE,
                         .sWorkDir = WorkDir(szDir),
                         .environment = std::move(environment)}))
    {
        ADD_FAILURE() << "the probe did not start";
        return "";
    }
    const int iStatus = probe.WaitExit();
    if (iStatus != 0)
    {
        ADD_FAILURE() << szDir << ": status " << iStatus << "; " << probe.Stderr();
        return "";
    }
    return probe.Stdout();
}

// The PNG's pixels as 0xRRGGBB, top row first; empty when it cannot be read.
Capture ReadPng(const std::string& sPath)
{
    Capture c;
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, sPath.c_str()))
        return c;
    image.format = PNG_FORMAT_BGRA;
    std::vector<std::uint32_t> pixels(static_cast<std::size_t>(image.width) * image.height);
    if (!png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr))
        return c;
    c.nWidth = static_cast<int>(image.width);
    c.nHeight = static_cast<int>(image.height);
    for (std::uint32_t& rgb : pixels)
        rgb &= 0xFFFFFF;
    c.pixels = std::move(pixels);
    return c;
}

// The capture tool's run of the frame sequence with a simulated clock, in dir
// and its frames written there.
::testing::AssertionResult RunCapture(const CXDisplay& display, const std::filesystem::path& dir,
                                      std::vector<std::string> args,
                                      std::vector<std::string> environment = {})
{
    args.insert(args.begin(), {"--media", SKERRY_SOURCE_MEDIA, "--out", dir.string()});
    std::filesystem::create_directories(dir);
    CXProgram capture;
    const ::testing::AssertionResult started =
        capture.Start(display, {.sProgram = SKERRY_CAPTURE,
                                .sWorkDir = dir.string(),
                                .args = args,
                                .environment = std::move(environment)});
    if (!started)
        return started;
    const int iStatus = capture.WaitExit(60.0);
    if (iStatus != 0)
        return ::testing::AssertionFailure()
               << "capture: status " << iStatus << "; " << capture.Stderr();
    return ::testing::AssertionSuccess();
}

} // namespace

TEST(Present, TheWindowsOwnDepthBufferHasTheSixteenBitsOfTheOffscreenTarget)
{
    CXDisplay display;
    ASSERT_TRUE(display.Start());
    const std::string sWindow = ProbeRun(display, "planes-window", {"PROBE_DEPTH_PLANES=1"});
    const std::string sOffscreen =
        ProbeRun(display, "planes-offscreen", {"PROBE_DEPTH_PLANES=1", "PROBE_OFFSCREEN=1"});
    ASSERT_FALSE(sWindow.empty() || sOffscreen.empty());

    EXPECT_NE(sWindow.find("window depth bits 16"), std::string::npos) << sWindow;
    // The window's screenshot is the offscreen target's picture to the pixel,
    // and green wins most of it, as only a 16-bit depth buffer lets it.
    const std::string sPlanes = LineAfter(sWindow, "depth planes: ");
    EXPECT_EQ(sPlanes, LineAfter(sOffscreen, "depth planes: "));
    unsigned iGreen = 0, iPixels = 0;
    ASSERT_EQ(std::sscanf(sPlanes.c_str(), "%u green of %u", &iGreen, &iPixels), 2) << sPlanes;
    EXPECT_EQ(iPixels, 600u * 600u);
    EXPECT_GT(iGreen, iPixels / 2) << sPlanes;
}

TEST(Present, TheWindowShowsTheOffscreenCaptureToTheByte)
{
    CXDisplay display;
    ASSERT_TRUE(display.Start());
    namespace fs = std::filesystem;
    const fs::path dir = WorkDir("present-capture");
    // Moving, turning, then wireframe from the Space press in frame 150 on.
    const std::vector<std::string> script = {"--frames", "1,60,130,200,260", "--keys",
                                             "up:2-120,left:60-130,space:150"};
    ASSERT_TRUE(RunCapture(display, dir / "offscreen", script));
    std::vector<std::string> window = script;
    window.push_back("--window");
    ASSERT_TRUE(RunCapture(display, dir / "window", window));
    for (const char* szFrame : {"0001", "0060", "0130", "0200", "0260"})
    {
        const std::string sFile = std::string("frame-") + szFrame + ".png";
        const std::vector<unsigned char> offscreen =
            testimages::ReadBytes((dir / "offscreen" / sFile).string());
        EXPECT_FALSE(offscreen.empty()) << sFile;
        EXPECT_TRUE(offscreen == testimages::ReadBytes((dir / "window" / sFile).string()))
            << sFile << " differs between " << dir / "offscreen"
            << " and " << dir / "window";
    }
}

// A desktop scaled 2× opens the window at 1200 × 1200, and each pixel of the
// frame is a 2 × 2 square of the window's, the frame's own colour.
TEST(Present, AScaledWindowShowsEachPixelOfTheCaptureAsASquare)
{
    CXDisplay display;
    ASSERT_TRUE(display.Start(false, 1, {2560, 1600}));
    namespace fs = std::filesystem;
    const fs::path dir = WorkDir("present-scaled");
    const std::vector<std::string> script = {"--frames", "1,130", "--keys", "up:2-120,left:60-130"};
    ASSERT_TRUE(RunCapture(display, dir / "offscreen", script));
    std::vector<std::string> window = script;
    window.push_back("--window");
    ASSERT_TRUE(RunCapture(display, dir / "window", window, {"GDK_SCALE=2"}));
    for (const char* szFile : {"frame-0001.png", "frame-0130.png"})
    {
        const Capture frame = ReadPng((dir / "offscreen" / szFile).string());
        const Capture shown = ReadPng((dir / "window" / szFile).string());
        ASSERT_EQ(frame.nWidth, 600) << szFile;
        ASSERT_EQ(shown.nWidth, 1200) << szFile;
        ASSERT_EQ(shown.nHeight, 1200) << szFile;
        int nOff = 0;
        for (int y = 0; y < shown.nHeight; ++y)
            for (int x = 0; x < shown.nWidth; ++x)
                nOff += shown.At(x, y) != frame.At(x / 2, y / 2);
        EXPECT_EQ(nOff, 0) << szFile << ": window pixels that are not their frame pixel's colour";
    }
}

TEST(Present, UnderAWindowManagerTheBackBufferIsTheClientAreaAndAResizeShowsItWhole)
{
    CXDisplay display;
    ASSERT_TRUE(display.Start(true));
    CXProgram probe;
    ASSERT_TRUE(probe.Start(
        display, {.sProgram = SKERRY_WINDOW_PROBE, .sWorkDir = WorkDir("present-resize")}));
    ASSERT_TRUE(PollUntil(20.0, [&] {
        return probe.Stdout().find("first frame") != std::string::npos;
    })) << probe.Stderr();
    // Known only once the window is framed, the client area is the back
    // buffer's size before the first frame, so the frames go straight into
    // the window.
    const std::string sFirst = LineAfter(probe.Stdout(), "first frame: ");
    int iBackWidth = 0, iBackHeight = 0, iClientWidth = 0, iClientHeight = 0, iBits = 0;
    ASSERT_EQ(std::sscanf(sFirst.c_str(), "back buffer %dx%d, client %dx%d, window depth bits %d",
                          &iBackWidth, &iBackHeight, &iClientWidth, &iClientHeight, &iBits),
              5)
        << sFirst;
    EXPECT_LT(iClientHeight, 600) << "the title bar is inside the 600 pixels";
    EXPECT_EQ(iBackWidth, iClientWidth);
    EXPECT_EQ(iBackHeight, iClientHeight);
    EXPECT_EQ(iBits, 16);

    // The user makes the window larger: the back buffer keeps its size and
    // its shape, so the frame fills the window's width and leaves black rows
    // above and below, its text at the top of the frame rather than of the
    // window, or where a frame drawn straight into the window's own buffer
    // would put it, 125 rows down (GL counts rows from the bottom).
    Display* pDisplay = display.Connection();
    const Window w = display.FindWindow("Skerry Probe");
    ASSERT_NE(w, 0u);
    XResizeWindow(pDisplay, w, 700, 700);
    XSync(pDisplay, False);
    const Box frame = FrameBox(iBackWidth, iBackHeight, 700, 700);
    ASSERT_GT(frame.y, 5) << "a frame of " << iBackWidth << " x " << iBackHeight;
    const int nTextRows = 30 * frame.nHeight / iBackHeight;
    // Rows of the frame with a pixel other than the clear colour (which the
    // filtering may round a step either way).
    auto DrawnRows = [&](const Capture& c, int y0, int y1) {
        int n = 0;
        for (int y = y0; y < y1; ++y)
        {
            bool bDrawn = false;
            for (int x = frame.x + 1; x < frame.x + frame.nWidth - 1 && !bDrawn; ++x)
            {
                const std::uint32_t rgb = c.At(x, y);
                for (int iShift : {0, 8, 16})
                    bDrawn |= std::abs(static_cast<int>((rgb >> iShift) & 0xFF) -
                                       static_cast<int>((kClearColour >> iShift) & 0xFF)) > 8;
            }
            n += bDrawn;
        }
        return n;
    };
    Capture shown;
    int nLit = -1, nText = 0, nBelow = -1;
    PollUntil(10.0, [&] {
        shown = display.Grab(w);
        if (shown.nWidth != 700 || shown.nHeight != 700)
            return false;
        nLit = shown.CountLitOutside(frame);
        nText = DrawnRows(shown, frame.y + 1, frame.y + nTextRows);
        nBelow = DrawnRows(shown, frame.y + nTextRows + 6, frame.y + frame.nHeight - 1);
        return nLit == 0 && nText > 10 && nBelow == 0;
    });
    EXPECT_EQ(shown.nWidth, 700);
    EXPECT_EQ(shown.nHeight, 700);
    EXPECT_EQ(nLit, 0) << "pixels other than black outside the frame at " << frame;
    EXPECT_GT(nText, 10) << "the text's rows";
    EXPECT_EQ(nBelow, 0);
    display.SendClose(w);
    EXPECT_EQ(probe.WaitExit(), 0) << probe.Stderr();
}

// ---------------------------------------------------------------------------
// The scene keeps its shape in any window: resized by the user, fullscreen on
// a wide screen with a window manager or none, and after the screen changes
// size. The window shows the capture tool's resting frame whole and centred
// at the largest size it holds, black around it; the ball is as round there
// as in the frame; and where the size is a whole multiple of the frame, each
// frame pixel is a square of one colour.

namespace
{

// The mean difference per colour channel between the frame scaled into box
// (the nearest pixel) and the window there; 255 when either is missing.
double MeanDifferenceIn(const Capture& shown, const Box& box, const Capture& frame)
{
    if (shown.nWidth == 0 || frame.nWidth == 0 || box.nWidth < 3 || box.nHeight < 3)
        return 255.0;
    double fSum = 0.0;
    long nPixels = 0;
    // A pixel in from each edge: the rounding of the box's edges.
    for (int y = box.y + 1; y < box.y + box.nHeight - 1; ++y)
        for (int x = box.x + 1; x < box.x + box.nWidth - 1; ++x)
        {
            const std::uint32_t a = shown.At(x, y);
            const std::uint32_t b = frame.At((x - box.x) * frame.nWidth / box.nWidth,
                                             (y - box.y) * frame.nHeight / box.nHeight);
            for (int iShift : {0, 8, 16})
                fSum += std::abs(static_cast<int>((a >> iShift) & 0xFF) -
                                 static_cast<int>((b >> iShift) & 0xFF));
            ++nPixels;
        }
    return fSum / (3.0 * static_cast<double>(nPixels));
}

// The ball's magenta (its colour ramp's lower part) in box: how many pixels,
// and how far they spread across and down (their standard deviations), which
// the odd pixel a filtered edge gains or loses hardly moves.
struct Spread
{
    long n = 0;
    double fAcross = 0.0, fDown = 0.0;
};

Spread BallIn(const Capture& c, const Box& box)
{
    double fX = 0.0, fY = 0.0, fXX = 0.0, fYY = 0.0;
    long n = 0;
    for (int y = box.y; y < box.y + box.nHeight; ++y)
        for (int x = box.x; x < box.x + box.nWidth; ++x)
        {
            const std::uint32_t rgb = c.At(x, y);
            const int r = static_cast<int>(rgb >> 16), g = static_cast<int>((rgb >> 8) & 0xFF),
                      b = static_cast<int>(rgb & 0xFF);
            if (r < 0xA0 || b < 0xA0 || g >= 0x60)
                continue;
            ++n;
            fX += x;
            fY += y;
            fXX += static_cast<double>(x) * x;
            fYY += static_cast<double>(y) * y;
        }
    if (n == 0)
        return {};
    const double fN = static_cast<double>(n);
    return {n, std::sqrt(fXX / fN - (fX / fN) * (fX / fN)),
            std::sqrt(fYY / fN - (fY / fN) * (fY / fN))};
}

// Whether every aligned nScale × nScale square of box is one colour.
int CountMixedSquares(const Capture& c, const Box& box, int nScale)
{
    int n = 0;
    for (int y = box.y; y + nScale <= box.y + box.nHeight; y += nScale)
        for (int x = box.x; x + nScale <= box.x + box.nWidth; x += nScale)
        {
            bool bMixed = false;
            for (int i = 0; i < nScale * nScale && !bMixed; ++i)
                bMixed = c.At(x + i % nScale, y + i / nScale) != c.At(x, y);
            n += bMixed;
        }
    return n;
}

struct ShapeCase
{
    const char* szName;
    bool bWindowManager;
    bool bFullscreen;
    ScreenSize screen;  // the screen's size at the start
    Box window;         // the window the user makes, where nWidth is not 0
    ScreenSize resized; // the screen's size afterwards, where nWidth is not 0
    int nWhole;         // the window is this multiple of the frame, where not 0
};

void PrintTo(const ShapeCase& c, std::ostream* pOut)
{
    *pOut << c.szName;
}

// The server starts at the largest size a row asks for, so that RandR may
// give any of them later.
constexpr ScreenSize kLargestScreen = {1920, 1200};

const ShapeCase kShapeCases[] = {
    {"Window1000x500", false, false, kLargestScreen, {0, 0, 1000, 500}, {0, 0}, 0},
    {"Window500x1000", false, false, kLargestScreen, {0, 0, 500, 1000}, {0, 0}, 0},
    {"Window1200x1200", false, false, kLargestScreen, {0, 0, 1200, 1200}, {0, 0}, 2},
    {"FullscreenBare", false, true, {1920, 1080}, {}, {0, 0}, 0},
    {"FullscreenUnderOpenbox", true, true, {1920, 1080}, {}, {0, 0}, 0},
    {"FullscreenBareAfterXrandr", false, true, {1920, 1080}, {}, {1600, 1200}, 0},
    {"FullscreenUnderOpenboxAfterXrandr", true, true, {1920, 1080}, {}, {1600, 1200}, 0},
};

class Shape : public ::testing::TestWithParam<ShapeCase>
{
};

// A frame whose chase camera has come to rest, as the live program's has a
// few seconds after it starts.
constexpr const char* kRestingFrame = "600";
// The water and the digits differ little between two resting frames; the
// frame stretched over the whole window differed by 40 and more.
constexpr double kMostDifference = 12.0;

// What a look at the window found, against the capture tool's frame.
struct Look
{
    Capture shown;
    Box box; // where the frame should be
    int nLit = -1;
    double fDifference = 255.0;
    Spread ball;
    // The ball's spread across over its spread down, against the frame's:
    // the part of its colour ramp that is magenta depends on where the
    // camera looks from, so the two agree once the live program's camera has
    // come to rest.
    double fShape = 0.0;
};

// Looks at w until it is nWidth × nHeight and shows the frame whole and
// centred with the ball's shape kept, or a minute has passed; the last look.
Look LookUntilWhole(const CXDisplay& display, Window w, const Capture& frame, int nWidth,
                    int nHeight)
{
    const Spread ball = BallIn(frame, {0, 0, frame.nWidth, frame.nHeight});
    Look look;
    look.box = FrameBox(frame.nWidth, frame.nHeight, nWidth, nHeight);
    PollUntil(60.0, [&] {
        look.shown = display.Grab(w);
        if (look.shown.nWidth != nWidth || look.shown.nHeight != nHeight)
            return false;
        look.nLit = look.shown.CountLitOutside(look.box);
        look.fDifference = MeanDifferenceIn(look.shown, look.box, frame);
        look.ball = BallIn(look.shown, look.box);
        look.fShape = look.ball.n > 0 && ball.n > 0
                          ? (look.ball.fAcross / look.ball.fDown) / (ball.fAcross / ball.fDown)
                          : 0.0;
        return look.nLit == 0 && look.fDifference < kMostDifference &&
               std::abs(look.fShape - 1.0) <= 0.02;
    });
    return look;
}

void ExpectWhole(const Look& look, int nWidth, int nHeight)
{
    ASSERT_EQ(look.shown.nWidth, nWidth);
    ASSERT_EQ(look.shown.nHeight, nHeight);
    EXPECT_EQ(look.nLit, 0) << "pixels other than black outside the frame at " << look.box;
    EXPECT_LT(look.fDifference, kMostDifference) << "the window there is not the frame";
    EXPECT_NEAR(look.fShape, 1.0, 0.02)
        << "the ball's spread across and down in the window: " << look.ball.fAcross << ", "
        << look.ball.fDown;
}

} // namespace

TEST_P(Shape, TheWindowShowsTheWholeFrameUndistortedAndCentred)
{
    const ShapeCase& c = GetParam();
    namespace fs = std::filesystem;
    const fs::path dir = WorkDir((std::string("shape-") + c.szName).c_str());
    CXDisplay display;
    ASSERT_TRUE(display.Start(c.bWindowManager, 1, kLargestScreen));
    if (c.screen.nWidth != kLargestScreen.nWidth || c.screen.nHeight != kLargestScreen.nHeight)
    {
        ASSERT_TRUE(display.ResizeScreen(c.screen.nWidth, c.screen.nHeight));
    }
    ASSERT_TRUE(RunCapture(display, dir, {"--frames", kRestingFrame}));
    const Capture frame = ReadPng((dir / "frame-0600.png").string());
    ASSERT_EQ(frame.nWidth, 600) << dir / "frame-0600.png";
    ASSERT_GT(BallIn(frame, {0, 0, frame.nWidth, frame.nHeight}).n, 1000) << "no ball in the frame";

    CXProgram app;
    std::vector<std::string> args;
    if (c.bFullscreen)
        args.push_back("--fullscreen");
    ASSERT_TRUE(
        app.Start(display, {.sProgram = SKERRY_BINARY, .sWorkDir = dir.string(), .args = args}));
    const Window w = display.FindWindow("Skerry");
    ASSERT_NE(w, 0u) << app.Stderr();
    Look look;
    if (c.window.nWidth != 0)
    {
        // As the user drags it, once it shows the scene.
        ASSERT_TRUE(ShowsTheScene(display, w));
        Display* pDisplay = display.Connection();
        XMoveResizeWindow(pDisplay, w, c.window.x, c.window.y,
                          static_cast<unsigned>(c.window.nWidth),
                          static_cast<unsigned>(c.window.nHeight));
        XSync(pDisplay, False);
        look = LookUntilWhole(display, w, frame, c.window.nWidth, c.window.nHeight);
        ExpectWhole(look, c.window.nWidth, c.window.nHeight);
    }
    else
    {
        look = LookUntilWhole(display, w, frame, c.screen.nWidth, c.screen.nHeight);
        ExpectWhole(look, c.screen.nWidth, c.screen.nHeight);
    }
    // A look that failed at the first size says what is wrong; the next
    // would only wait its minute out.
    if (c.resized.nWidth != 0 && !HasFailure())
    {
        ASSERT_TRUE(display.ResizeScreen(c.resized.nWidth, c.resized.nHeight));
        look = LookUntilWhole(display, w, frame, c.resized.nWidth, c.resized.nHeight);
        ExpectWhole(look, c.resized.nWidth, c.resized.nHeight);
    }
    if (c.nWhole != 0)
    {
        EXPECT_EQ(CountMixedSquares(look.shown, look.box, c.nWhole), 0)
            << c.nWhole << " x " << c.nWhole << " squares of more than one colour";
    }
    ASSERT_TRUE(display.HoldKeyUntil(w, "Escape", [&] { return app.Ended(); }));
    EXPECT_EQ(app.WaitExit(), 0) << app.Stderr();
}

INSTANTIATE_TEST_SUITE_P(Windows, Shape, ::testing::ValuesIn(kShapeCases), RowName());
