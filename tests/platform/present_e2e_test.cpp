// How a frame reaches the window, end to end, each test on an X server of its
// own: straight into the window's own buffer, whose depth has the 16 bits of
// the device's own target; the same pixels as the offscreen capture; the back
// buffer at the client area's size under a window manager; and a window the
// user resizes afterwards shows the back buffer scaled; --fullscreen shows
// the whole frame stretched over the screen, with a window manager or none.

// The launcher first: it brings gtest before Xlib's None and Bool macros.
#include "Launcher.h"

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

// Rows of a window with a pixel other than the clear colour: the probe's
// text, in the top rows or further down.
struct Bands
{
    int iTop = 0;   // rows 0 to 29
    int iBelow = 0; // every row further down
    int iWidth = 0;
    int iHeight = 0;
};

Bands DrawnRows(Display* pDisplay, Window w)
{
    Bands bands;
    XWindowAttributes a{};
    if (!XGetWindowAttributes(pDisplay, w, &a))
        return bands;
    XImage* pImage = XGetImage(pDisplay, w, 0, 0, static_cast<unsigned>(a.width),
                               static_cast<unsigned>(a.height), AllPlanes, ZPixmap);
    if (pImage == nullptr)
        return bands;
    bands.iWidth = a.width;
    bands.iHeight = a.height;
    // Scaling may round the clear colour a step either way.
    auto IsClear = [](unsigned long rgb) {
        for (int iShift = 0; iShift <= 16; iShift += 8)
        {
            const int iHas = static_cast<int>((rgb >> iShift) & 0xFF);
            const int iClear = static_cast<int>((kClearColour >> iShift) & 0xFF);
            if (iHas < iClear - 8 || iHas > iClear + 8)
                return false;
        }
        return true;
    };
    for (int y = 0; y < a.height; ++y)
    {
        bool bDrawn = false;
        for (int x = 0; x < a.width && !bDrawn; ++x)
            bDrawn = !IsClear(XGetPixel(pImage, x, y));
        bands.iTop += bDrawn && y < 30;
        bands.iBelow += bDrawn && y >= 30;
    }
    XDestroyImage(pImage);
    return bands;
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
    const std::vector<std::string> script = {"--media",  SKERRY_SOURCE_MEDIA,
                                             "--frames", "1,60,130,200,260",
                                             "--keys",   "up:2-120,left:60-130,space:150"};
    const struct
    {
        const char* szName;
        std::vector<std::string> extra;
    } aRuns[] = {{"offscreen", {}}, {"window", {"--window"}}};
    for (const auto& run : aRuns)
    {
        std::vector<std::string> args = script;
        args.insert(args.end(), {"--out", (dir / run.szName).string()});
        args.insert(args.end(), run.extra.begin(), run.extra.end());
        CXProgram capture;
        ASSERT_TRUE(capture.Start(
            display, {.sProgram = SKERRY_CAPTURE, .sWorkDir = dir.string(), .args = args}));
        ASSERT_EQ(capture.WaitExit(60.0), 0) << run.szName << ": " << capture.Stderr();
    }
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

TEST(Present, UnderAWindowManagerTheBackBufferIsTheClientAreaAndAResizeScalesIt)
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
    // is scaled into the window, so the text stays at the top rather than
    // where a frame of the back buffer's size drawn into the window's own
    // buffer would put it, 125 rows down (GL counts rows from the bottom).
    Display* pDisplay = display.Connection();
    const Window w = display.FindWindow("Skerry Probe");
    ASSERT_NE(w, 0u);
    XResizeWindow(pDisplay, w, 700, 700);
    XSync(pDisplay, False);
    // Until a frame at the new size is on screen.
    Bands bands;
    PollUntil(10.0, [&] {
        bands = DrawnRows(pDisplay, w);
        return bands.iWidth == 700 && bands.iHeight == 700 && bands.iTop > 10 && bands.iBelow == 0;
    });
    EXPECT_EQ(bands.iWidth, 700);
    EXPECT_EQ(bands.iHeight, 700);
    EXPECT_GT(bands.iTop, 10) << "the text's rows";
    EXPECT_EQ(bands.iBelow, 0);
    display.SendClose(w);
    EXPECT_EQ(probe.WaitExit(), 0) << probe.Stderr();
}

// ---------------------------------------------------------------------------
// --fullscreen shows the scene whole over the screen, bare and under a window
// manager: the root window's picture is the capture tool's frame stretched to
// the screen, but for the water and the frame rate's digits.

namespace
{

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

// The mean difference per colour channel between the screen and the frame
// stretched over it (the nearest pixel; the window's own scaling filters).
double MeanDifferenceStretched(const Capture& screen, const Capture& frame)
{
    if (screen.nWidth == 0 || frame.nWidth == 0)
        return 255.0;
    double fSum = 0.0;
    for (int y = 0; y < screen.nHeight; ++y)
        for (int x = 0; x < screen.nWidth; ++x)
        {
            const std::uint32_t a = screen.At(x, y);
            const std::uint32_t b =
                frame.At(x * frame.nWidth / screen.nWidth, y * frame.nHeight / screen.nHeight);
            for (int iShift : {0, 8, 16})
                fSum += std::abs(static_cast<int>((a >> iShift) & 0xFF) -
                                 static_cast<int>((b >> iShift) & 0xFF));
        }
    return fSum / (3.0 * screen.nWidth * screen.nHeight);
}

struct FullscreenCase
{
    const char* szName;
    bool bWindowManager;
};

void PrintTo(const FullscreenCase& c, std::ostream* pOut)
{
    *pOut << c.szName;
}

const FullscreenCase kFullscreenCases[] = {
    {"BareServer", false},
    {"UnderOpenbox", true},
};

class Fullscreen : public ::testing::TestWithParam<FullscreenCase>
{
};

// A frame whose chase camera has come to rest, as the live program's has a
// few seconds after it starts.
constexpr const char* kRestingFrame = "600";
// The water and the digits differ little between two resting frames; the
// picture cut to a window's part of the screen differed by 66.
constexpr double kMostDifference = 12.0;

} // namespace

TEST_P(Fullscreen, TheScreenShowsTheWholeFrameStretchedOverIt)
{
    const FullscreenCase& c = GetParam();
    namespace fs = std::filesystem;
    const fs::path dir = WorkDir((std::string("fullscreen-") + c.szName).c_str());
    CXDisplay display;
    ASSERT_TRUE(display.Start(c.bWindowManager));
    CXProgram capture;
    ASSERT_TRUE(capture.Start(display, {.sProgram = SKERRY_CAPTURE,
                                        .sWorkDir = dir.string(),
                                        .args = {"--media", SKERRY_SOURCE_MEDIA, "--frames",
                                                 kRestingFrame, "--out", dir.string()}}));
    ASSERT_EQ(capture.WaitExit(60.0), 0) << capture.Stderr();
    const Capture frame = ReadPng((dir / "frame-0600.png").string());
    ASSERT_EQ(frame.nWidth, 600) << dir / "frame-0600.png";

    CXProgram app;
    ASSERT_TRUE(app.Start(
        display, {.sProgram = SKERRY_BINARY, .sWorkDir = dir.string(), .args = {"--fullscreen"}}));
    const Window w = display.FindWindow("Skerry");
    ASSERT_NE(w, 0u) << app.Stderr();
    const Window root = DefaultRootWindow(display.Connection());
    double fDifference = 255.0;
    Capture screen;
    PollUntil(60.0, [&] {
        screen = display.Grab(root);
        fDifference = MeanDifferenceStretched(screen, frame);
        return fDifference < kMostDifference;
    });
    EXPECT_LT(fDifference, kMostDifference) << "the screen is not the frame stretched over it"
                                            << (fDifference > 254.0 ? " (no grab)" : "");
    ASSERT_TRUE(display.HoldKeyUntil(w, "Escape", [&] { return app.Ended(); }));
    EXPECT_EQ(app.WaitExit(), 0) << app.Stderr();
}

INSTANTIATE_TEST_SUITE_P(Managers, Fullscreen, ::testing::ValuesIn(kFullscreenCases), RowName());
