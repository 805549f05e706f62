/*
 * Checks ReadBitmapFile against BMP files built byte by byte in memory. Each test makes a file
 * with the fixture helpers, edits header fields or cuts and pads the bytes, writes it out, reads
 * it back and compares the record with the bytes that went in. A successful read may own a pixel
 * buffer, so those tests end with FreeBitmapPixels. A failed read must leave the record all zero,
 * which IsAllZero checks and which leaves nothing to free.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "terrain/BitmapFile.h"
#include "tests/terrain/BmpFixture.h"

namespace
{

// Compares raw bytes, so padding inside the record counts too: a failed read has to clear the
// whole record, not just its named fields.
bool IsAllZero(const BitmapFile& bitmap)
{
    BitmapFile zero;
    std::memset(&zero, 0, sizeof(zero));
    return std::memcmp(&bitmap, &zero, sizeof(zero)) == 0;
}

// Counts back from the end of the file without consulting the headers, so the expected pixels
// don't depend on the offset the file claims. iCount must not exceed the file's size.
Bytes PixelBytesOf(const Bytes& file, std::size_t iCount)
{
    return Bytes(file.end() - static_cast<long>(iCount), file.end());
}

} // namespace

TEST(ReadBitmapFile, TakesHeadersAsStoredAndThePaletteAsRedGreenBlueFour)
{
    TempFiles files;
    Bytes file = Bmp8(4, 2, {1, 2, 3, 4, 5, 6, 7, 8});
    file[kPaletteStart + 0] = 0x10; // blue
    file[kPaletteStart + 1] = 0x20; // green
    file[kPaletteStart + 2] = 0x30; // red
    file[kPaletteStart + 3] = 0x00;
    Poke32(file, 38, 2835); // biXPelsPerMeter
    BitmapFile bitmap;
    ASSERT_TRUE(ReadBitmapFile(&bitmap, files.Write("map.bmp", file).c_str()));

    EXPECT_EQ(bitmap.fileHeader.bfType, 0x4D42);
    // 14 bytes of file header, 40 of info header and 256 palette entries of 4 bytes: 14 + 40 +
    // 1024 = 1078.
    EXPECT_EQ(bitmap.fileHeader.bfOffBits, 1078u);
    EXPECT_EQ(bitmap.infoHeader.biSize, 40u);
    EXPECT_EQ(bitmap.infoHeader.biWidth, 4);
    EXPECT_EQ(bitmap.infoHeader.biHeight, 2);
    EXPECT_EQ(bitmap.infoHeader.biBitCount, 8);
    EXPECT_EQ(bitmap.infoHeader.biSizeImage, 8u);
    EXPECT_EQ(bitmap.infoHeader.biXPelsPerMeter, 2835);
    // Walking the four bytes from peRed checks the order in memory as well as the field names:
    // stored blue 0x10, green 0x20, red 0x30 must come out as 0x30, 0x20, 0x10, and the stored
    // fourth byte 0 must become 4.
    const BYTE* pFirst = &bitmap.palette[0].peRed;
    EXPECT_EQ(pFirst[0], 0x30);
    EXPECT_EQ(pFirst[1], 0x20);
    EXPECT_EQ(pFirst[2], 0x10);
    EXPECT_EQ(pFirst[3], 4);
    for (int i = 1; i < 256; ++i)
    {
        const PALETTEENTRY& e = bitmap.palette[i];
        ASSERT_TRUE(e.peRed == i && e.peGreen == i && e.peBlue == i && e.peFlags == 4) << i;
    }
    ASSERT_NE(bitmap.pPixels, nullptr);
    // Rows 4 samples wide need no padding, so the pixels equal the samples, in file order.
    EXPECT_EQ(Bytes(bitmap.pPixels, bitmap.pPixels + 8), (Bytes{1, 2, 3, 4, 5, 6, 7, 8}));
    FreeBitmapPixels(&bitmap);
}

// The pixels are the last biSizeImage bytes of the file, wherever the headers
// say they start, with each row's padding kept.
TEST(ReadBitmapFile, TakesThePixelsFromTheEndOfTheFile)
{
    struct Case
    {
        const char* szName;
        int iStoredEntries; // palette entries actually in the file
        int iGap;           // bytes between the palette and the pixels
        int iTrailing;      // bytes after the pixels
    };
    const Case cases[] = {
        {"plain", 256, 0, 0},
        {"sixteen palette entries", 16, 0, 0},
        {"gap before the pixels", 256, 10, 0},
        {"bytes after the pixels", 256, 0, 3},
    };
    const Bytes samples = {11, 12, 13, 21, 22, 23};
    // Three samples per row are padded to 4 bytes. The padding is 0xEE rather than 0, so that a
    // dropped or moved padding byte shows in the comparison.
    const Bytes padded = {11, 12, 13, 0xEE, 21, 22, 23, 0xEE};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.szName);
        const Bytes full = Bmp8(3, 2, samples);
        // The headers are copied unchanged while the layout behind them varies, so bfOffBits is
        // wrong for a short palette or a gap.
        Bytes file(full.begin(), full.begin() + kPaletteStart + 4 * c.iStoredEntries);
        file.insert(file.end(), static_cast<std::size_t>(c.iGap), 0x55);
        file.insert(file.end(), padded.begin(), padded.end());
        file.insert(file.end(), static_cast<std::size_t>(c.iTrailing), 0x77);
        TempFiles files;
        BitmapFile bitmap;
        ASSERT_TRUE(ReadBitmapFile(&bitmap, files.Write("map.bmp", file).c_str()));
        ASSERT_NE(bitmap.pPixels, nullptr);
        // With 3 trailing bytes the window slides by 3: the expected pixels are 0xEE, 21, 22, 23,
        // 0xEE, 0x77, 0x77, 0x77, and the first three samples are lost.
        EXPECT_EQ(Bytes(bitmap.pPixels, bitmap.pPixels + padded.size()),
                  PixelBytesOf(file, padded.size()));
        // This file has 54 + 64 + 8 = 126 bytes, too few for a 1024-byte palette, yet the read
        // must succeed. Bytes 11, 12, 13 are taken as blue, green, red, hence red 13 and blue 11.
        if (c.iStoredEntries == 16)
        {
            // Entry 16 is whatever followed the stored palette: the first pixel row.
            EXPECT_EQ(bitmap.palette[16].peRed, 13);
            EXPECT_EQ(bitmap.palette[16].peBlue, 11);
        }
        FreeBitmapPixels(&bitmap);
    }
}

TEST(ReadBitmapFile, ReadsPixelsOnlyAtEightAndSixteenBitsAndThePaletteOnlyAtEight)
{
    struct Case
    {
        int iBits;
        bool bPixels;
    };
    for (const Case c : {Case{16, true}, Case{24, false}, Case{32, false}, Case{4, false}})
    {
        SCOPED_TRACE(c.iBits);
        Bytes file = BmpHeaders(2, 2, c.iBits, 8);
        file.insert(file.end(), {0xA0, 0xA1, 0xA2, 0xA3, 0xB0, 0xB1, 0xB2, 0xB3});
        TempFiles files;
        BitmapFile bitmap;
        ASSERT_TRUE(ReadBitmapFile(&bitmap, files.Write("map.bmp", file).c_str()));
        EXPECT_EQ(bitmap.infoHeader.biBitCount, c.iBits);
        EXPECT_EQ(bitmap.infoHeader.biWidth, 2);
        for (const PALETTEENTRY& e : bitmap.palette)
            ASSERT_TRUE(e.peRed == 0 && e.peGreen == 0 && e.peBlue == 0 && e.peFlags == 0);
        // A true result doesn't promise pixels: at 24, 32 and 4 bits the headers are read and
        // pPixels stays null, so callers must test the pointer. FreeBitmapPixels is called on
        // those records as well.
        EXPECT_EQ(bitmap.pPixels != nullptr, c.bPixels);
        if (bitmap.pPixels)
        {
            EXPECT_EQ(Bytes(bitmap.pPixels, bitmap.pPixels + 8), PixelBytesOf(file, 8));
        }
        FreeBitmapPixels(&bitmap);
    }
}

// Whatever the headers claim, nothing is read outside the file, and a file
// with no pixels to give says so: false, and a record with nothing in it.
TEST(ReadBitmapFile, RefusesFilesThatCannotHoldWhatTheirHeadersClaim)
{
    const Bytes good = Bmp8(4, 2, Filled(8, 9));
    struct Case
    {
        const char* szName;
        Bytes file;
    };
    // Changes the claimed size and depth but not the file's length, so claim and content disagree.
    auto withSize = [&](std::uint32_t iSize, int iBits = 8) {
        Bytes b = good;
        Poke32(b, kBiSizeImage, iSize);
        Poke16(b, kBiBitCount, static_cast<std::uint32_t>(iBits));
        return b;
    };
    // The good file has 54 + 1024 + 8 = 1086 bytes, which leaves 1032 after the headers. A claim
    // of 1032 starts the pixels at byte 54 and is accepted; 1033 would start them at byte 53,
    // inside the headers.
    const std::uint32_t iAfterHeaders = static_cast<std::uint32_t>(good.size() - 54);
    // The sizes 0x80000000 and 0xFFFFFFFF are negative when taken as signed 32-bit numbers, so a
    // signed comparison with the file's length would let them through.
    const Case cases[] = {
        {"empty file", {}},
        {"shorter than the two headers", Bytes(good.begin(), good.begin() + 53)},
        {"a biSizeImage of 0", withSize(0)},
        {"a biSizeImage of 0 at 16 bits", withSize(0, 16)},
        {"pixels reaching into the headers", withSize(iAfterHeaders + 1)},
        {"pixels longer than the file", withSize(1u << 20)},
        {"a biSizeImage past the sign bit", withSize(0x80000000u)},
        {"the largest biSizeImage", withSize(0xFFFFFFFFu)},
        {"headers only", Bytes(good.begin(), good.begin() + 54)},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.szName);
        TempFiles files;
        BitmapFile bitmap;
        EXPECT_FALSE(ReadBitmapFile(&bitmap, files.Write("map.bmp", c.file).c_str()));
        EXPECT_TRUE(IsAllZero(bitmap));
    }

    // The largest size that fits still reads: the pixels may overlap the palette.
    TempFiles files;
    BitmapFile bitmap;
    EXPECT_TRUE(ReadBitmapFile(&bitmap, files.Write("map.bmp", withSize(iAfterHeaders)).c_str()));
    EXPECT_NE(bitmap.pPixels, nullptr);
    FreeBitmapPixels(&bitmap);
}

// A path that can't be read ends the same way as a bad file: false and an all-zero record.
TEST(ReadBitmapFile, RefusesPathsThatAreNotReadableFiles)
{
    TempFiles files;
    for (const std::string& szPath : {files.Path("missing.bmp"), files.Path("")})
    {
        SCOPED_TRACE(szPath);
        BitmapFile bitmap;
        EXPECT_FALSE(ReadBitmapFile(&bitmap, szPath.c_str()));
        EXPECT_TRUE(IsAllZero(bitmap));
    }
}
