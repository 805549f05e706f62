// Where Present puts a frame in a window of another size: the largest
// rectangle of the frame's shape the window holds, centred, and whether each
// frame pixel is a whole square of window pixels there.

#include <gtest/gtest.h>

#include "platform/gl/FrameRect.h"

namespace
{

TEST(FrameRect, TheLargestRectangleOfTheFramesShapeCentredAndWholeOnlyAtAMultiple)
{
    struct
    {
        const char* szCase;
        int iFrameWidth, iFrameHeight, iWindowWidth, iWindowHeight;
        int x, y, iWidth, iHeight, iWhole;
    } const cases[] = {
        {"the frame's own size", 600, 600, 600, 600, 0, 0, 600, 600, 1},
        {"wide: black left and right", 600, 600, 1000, 500, 250, 0, 500, 500, 0},
        {"tall: black above and below", 600, 600, 500, 1000, 0, 250, 500, 500, 0},
        {"twice the frame", 600, 600, 1200, 1200, 0, 0, 1200, 1200, 2},
        {"a wide screen", 600, 600, 1920, 1080, 420, 0, 1080, 1080, 0},
        {"a pixel to spare: twice, left of the middle", 600, 600, 1201, 1200, 0, 0, 1200, 1200, 2},
        {"twice one way only is not whole", 600, 600, 1200, 1199, 0, 0, 1199, 1199, 0},
        {"a window manager's client, twice", 598, 575, 1196, 1150, 0, 0, 1196, 1150, 2},
        {"its width decides, its height rounds", 598, 575, 700, 700, 0, 13, 700, 673, 0},
        {"smaller than the frame", 600, 600, 300, 200, 50, 0, 200, 200, 0},
        {"never less than a pixel", 600, 600, 1, 1000, 0, 499, 1, 1, 0},
        {"no window", 600, 600, 0, 0, 0, 0, 0, 0, 0},
    };
    for (const auto& c : cases)
    {
        const platform::gl::FrameRect rect =
            platform::gl::FitFrame(c.iFrameWidth, c.iFrameHeight, c.iWindowWidth, c.iWindowHeight);
        EXPECT_EQ(rect.x, c.x) << c.szCase;
        EXPECT_EQ(rect.y, c.y) << c.szCase;
        EXPECT_EQ(rect.iWidth, c.iWidth) << c.szCase;
        EXPECT_EQ(rect.iHeight, c.iHeight) << c.szCase;
        EXPECT_EQ(rect.iWhole, c.iWhole) << c.szCase;
    }
}

} // namespace
