// The icons' scaling: each output pixel is its source area's mean, channel by
// channel, partly covered pixels weighted by the part covered.

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "tools/capture/Icon.h"

namespace
{

// Nothing checks the count, so pixels must hold nWidth * nHeight values, row by row.
Image Make(int nWidth, int nHeight, std::vector<std::uint32_t> pixels)
{
    return Image{nWidth, nHeight, std::move(pixels)};
}

} // namespace

// Results are compared exactly, rounding included. Four into one: alpha is 765 / 4 = 191.25,
// giving BF, and each colour is 255 / 4 = 63.75, giving 40. Three into two: the first output pixel
// covers 1.5 source pixels, so its blue is (0 + 48 / 2) / 1.5 = 16, hex 10.
TEST(IconScale, EachPixelIsTheMeanOfTheAreaItCovers)
{
    struct Case
    {
        const char* szName;
        Image source;
        int nWidth, nHeight;
        std::vector<std::uint32_t> expected;
    } const cases[] = {
        {"one colour stays that colour", Make(3, 3, std::vector<std::uint32_t>(9, 0x80336699)), 2,
         2, std::vector<std::uint32_t>(4, 0x80336699)},
        {"four into one, channels apart",
         Make(2, 2, {0xFF000000, 0xFFFF0000, 0xFF00FF00, 0x000000FF}),
         1,
         1,
         {0xBF404040}},
        {"three into two: the middle pixel is shared by halves",
         Make(3, 1, {0xFF000000, 0xFF000030, 0xFF000060}),
         2,
         1,
         {0xFF000010, 0xFF000050}},
        {"rows and columns scale apart",
         Make(2, 2, {0xFF0000FF, 0xFF0000FF, 0xFF000001, 0xFF000001}),
         2,
         1,
         {0xFF000080, 0xFF000080}},
        {"the same size copies",
         Make(2, 1, {0x01020304, 0x05060708}),
         2,
         1,
         {0x01020304, 0x05060708}},
    };
    for (const Case& c : cases)
    {
        const Image out = ScaleArea(c.source, c.nWidth, c.nHeight);
        EXPECT_EQ(out.nWidth, c.nWidth) << c.szName;
        EXPECT_EQ(out.nHeight, c.nHeight) << c.szName;
        EXPECT_EQ(out.pixels, c.expected) << c.szName;
    }
}

TEST(IconScale, CropTakesTheSquareOrNothing)
{
    // Each value is its pixel's position, rows 1 2 3 and 4 5 6, so a wrong row stride shows in the
    // result.
    const Image source = Make(3, 2, {1, 2, 3, 4, 5, 6});
    const Image square = CropSquare(source, 1, 0, 2);
    EXPECT_EQ(square.nWidth, 2);
    EXPECT_EQ(square.pixels, (std::vector<std::uint32_t>{2, 3, 5, 6}));
    struct
    {
        // In turn: past the right edge (2 + 2 > 3), past the bottom (1 + 2 > 2), a negative x, a
        // size of zero.
        int x, y, iSize;
    } const outside[] = {{2, 0, 2}, {0, 1, 2}, {-1, 0, 1}, {0, 0, 0}};
    for (const auto& c : outside)
        EXPECT_TRUE(CropSquare(source, c.x, c.y, c.iSize).pixels.empty())
            << c.x << "," << c.y << "," << c.iSize;
}
