// A user's own media in place of each file the program loads: missing, empty,
// cut short, the wrong format under the right name, every BMP depth, sizes at
// and past the limits, a FIFO or a folder in the file's place. The real entry point runs three
// frames on the null device and Escape ends it. Each gives the program's own answer:
//   height map    "Error Loading Bitmap", the scene runs on, the ball at 0.5;
//   colour map    the terrain draws untextured;
//   a sky face    that face draws untextured;
//   ocean         the texture error is shown and the program ends with 1;
// and, whatever the file, stderr names its full path, nothing crashes and no
// device object is left alive.

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/api/Win32.h"
#include "platform/seams/TestSeams.h"
#include "scene/Scene.h"
#include "tests/platform/TestImages.h"
#include "tests/support/TestFolder.h"
#include "tests/terrain/BmpFixture.h"

namespace fs = std::filesystem;

namespace
{

enum class Slot
{
    HeightMap,
    ColourMap,
    SkyFace,
    Ocean,
};

struct MediaFile
{
    const char* szPath; // under media/
    Slot eSlot;
    int iSkyDraw; // the face's place among the six sky draws
};

// The sky box draws its faces front, back, right, left, bottom, top.
const MediaFile kFiles[] = {
    {"land/earthheightmap.bmp", Slot::HeightMap, -1},
    {"land/earthcolormap.bmp", Slot::ColourMap, -1},
    {"skybox/front.jpg", Slot::SkyFace, 0},
    {"skybox/back.jpg", Slot::SkyFace, 1},
    {"skybox/right.jpg", Slot::SkyFace, 2},
    {"skybox/left.jpg", Slot::SkyFace, 3},
    {"skybox/bottom.jpg", Slot::SkyFace, 4},
    {"skybox/top.jpg", Slot::SkyFace, 5},
    {"ocean/ocean.jpg", Slot::Ocean, -1},
};

Bytes ReadFile(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// A valid BMP of any depth: 2^bits palette entries up to 8 bits, each row
// padded to 4 bytes, a pattern in the pixels. iBits 8 with bRle stores the
// rows as RLE8 runs.
Bytes AnyBmp(int iWidth, int iHeight, int iBits, bool bRle = false)
{
    const int iColours = iBits <= 8 ? 1 << iBits : 0;
    Bytes pixels;
    const int iStride = ((iWidth * iBits + 31) / 32) * 4;
    const int iRows = iHeight < 0 ? -iHeight : iHeight;
    for (int r = 0; r < iRows; ++r)
    {
        if (bRle)
        {
            for (int c = 0; c < iWidth; c += 255)
                pixels.insert(pixels.end(), {static_cast<std::uint8_t>(std::min(255, iWidth - c)),
                                             static_cast<std::uint8_t>(r * 7)});
            pixels.insert(pixels.end(), {0, static_cast<std::uint8_t>(r + 1 == iRows ? 1 : 0)});
            continue;
        }
        for (int i = 0; i < iStride; ++i)
            pixels.push_back(static_cast<std::uint8_t>((r * 31 + i * 17) & 0xFF));
    }
    Bytes b = BmpHeaders(iWidth, iHeight, iBits, static_cast<std::uint32_t>(pixels.size()));
    Poke32(b, 10, static_cast<std::uint32_t>(54 + 4 * iColours));
    Poke32(b, kBiCompression, bRle ? 1 : 0);
    Poke32(b, 46, static_cast<std::uint32_t>(iColours));
    for (int i = 0; i < iColours; ++i)
    {
        const auto v = static_cast<std::uint8_t>(i * 255 / (iColours - 1));
        b.insert(b.end(), {v, static_cast<std::uint8_t>(255 - v), v, 0});
    }
    b.insert(b.end(), pixels.begin(), pixels.end());
    Poke32(b, 2, static_cast<std::uint32_t>(b.size()));
    return b;
}

Bytes Cut(Bytes b, std::size_t iLength)
{
    b.resize(std::min(iLength, b.size()));
    return b;
}

Bytes WithSizeImage(Bytes b, std::uint32_t iSizeImage)
{
    Poke32(b, kBiSizeImage, iSizeImage);
    return b;
}

// A real JPEG whose frame header claims 60000 x 60000: a few bytes that would
// decode to gigabytes.
Bytes JpegClaimingHuge()
{
    Bytes b = ReadFile(fs::path(SKERRY_SOURCE_MEDIA) / "ocean/ocean.jpg");
    for (std::size_t i = 2; i + 9 < b.size(); ++i)
        if (b[i] == 0xFF && b[i + 1] == 0xC0) // baseline frame: length, precision, height, width
        {
            b[i + 5] = b[i + 7] = 60000 >> 8;
            b[i + 6] = b[i + 8] = 60000 & 0xFF;
            break;
        }
    return b;
}

// The width and height are the height map's own, so that an 8-bit variant of
// it is a map the terrain takes.
constexpr int kW = 33, kH = 27;

// What the program makes of a file. A height map must be an uncompressed
// 8-bit map of 2 x 2 to 65,536 samples whose pixel bytes are all there (one cut
// by a byte still has its last biSizeImage bytes, which the reader takes as
// the pixels). A texture is any JPEG, PNG or BMP up to 8192 pixels on a side
// that decodes; the JPEG library fills a scan cut short with grey, so a JPEG
// cut after its headers still loads where a cut BMP does not.
enum class Texture
{
    Taken,
    Refused,
    TakenIfJpeg,
};

// What stands at the file's path: its bytes, or no file at all. Opening a
// FIFO with no writer would wait for ever; each of these is refused at once,
// with the cause named.
enum class Place
{
    Bytes,
    Fifo,
    Folder,
};

struct Variant
{
    const char* szName;
    bool bMissing;
    Bytes (*pfnMake)(const Bytes& original);
    bool bMapTaken;
    Texture eTexture;
    Place ePlace = Place::Bytes;
};

constexpr Texture T = Texture::Taken, R = Texture::Refused, J = Texture::TakenIfJpeg;

// Each row: the name, whether the file is absent, its bytes (made from the
// original's), whether the height map is taken as it is, and what a texture
// slot makes of it.
const Variant kVariants[] = {
    {"missing", true, nullptr, false, R},
    {"empty", false, [](const Bytes&) { return Bytes(); }, false, R},
    {"cut_at_2", false, [](const Bytes& b) { return Cut(b, 2); }, false, R},
    {"cut_at_14", false, [](const Bytes& b) { return Cut(b, 14); }, false, R},
    {"cut_at_54", false, [](const Bytes& b) { return Cut(b, 54); }, false, R},
    {"cut_at_half", false, [](const Bytes& b) { return Cut(b, b.size() / 2); }, false, J},
    {"cut_before_end", false, [](const Bytes& b) { return Cut(b, b.size() - 1); }, true, J},
    {"jpeg_bytes", false,
     [](const Bytes&) { return ReadFile(fs::path(SKERRY_SOURCE_MEDIA) / "ocean/ocean.jpg"); },
     false, T},
    {"jpeg_claims_60000x60000", false, [](const Bytes&) { return JpegClaimingHuge(); }, false, R},
    {"bmp_bytes", false, [](const Bytes&) { return AnyBmp(64, 64, 24); }, false, T},
    {"bmp1", false, [](const Bytes&) { return AnyBmp(kW, kH, 1); }, false, T},
    {"bmp4", false, [](const Bytes&) { return AnyBmp(kW, kH, 4); }, false, T},
    {"bmp8", false, [](const Bytes&) { return AnyBmp(kW, kH, 8); }, true, T},
    {"bmp16", false, [](const Bytes&) { return AnyBmp(kW, kH, 16); }, false, T},
    {"bmp24", false, [](const Bytes&) { return AnyBmp(kW, kH, 24); }, false, T},
    {"bmp32", false, [](const Bytes&) { return AnyBmp(kW, kH, 32); }, false, T},
    {"bmp8_rle", false, [](const Bytes&) { return AnyBmp(kW, kH, 8, true); }, false, T},
    {"bmp8_1x1", false, [](const Bytes&) { return AnyBmp(1, 1, 8); }, false, T},
    {"bmp8_2x1", false, [](const Bytes&) { return AnyBmp(2, 1, 8); }, false, T},
    {"bmp8_300x300", false, [](const Bytes&) { return AnyBmp(300, 300, 8); }, false, T},
    {"bmp8_claims_2p31_pixels", false,
     [](const Bytes&) {
         Bytes b = AnyBmp(4, 4, 8);
         Poke32(b, kBiWidth, 65536);
         Poke32(b, kBiHeight, 32768);
         return b;
     },
     false, R},
    {"bmp8_top_down", false, [](const Bytes&) { return AnyBmp(kW, -kH, 8); }, true, T},
    {"bmp8_sizeimage_0", false, [](const Bytes&) { return WithSizeImage(AnyBmp(kW, kH, 8), 0); },
     false, T},
    {"bmp8_sizeimage_past_end", false,
     [](const Bytes&) { return WithSizeImage(AnyBmp(kW, kH, 8), 1u << 20); }, false, T},
    {"fifo", false, nullptr, false, R, Place::Fifo},
    {"folder", false, nullptr, false, R, Place::Folder},
};

struct Row
{
    const MediaFile* pFile;
    const Variant* pVariant;
};

void PrintTo(const Row& row, std::ostream* pOut)
{
    *pOut << row.pFile->szPath << " as " << row.pVariant->szName;
}

std::vector<Row> AllRows()
{
    std::vector<Row> rows;
    for (const MediaFile& file : kFiles)
        for (const Variant& variant : kVariants)
            rows.push_back({&file, &variant});
    return rows;
}

std::string RowName(const ::testing::TestParamInfo<Row>& info)
{
    std::string s = std::string(info.param.pFile->szPath) + "_" + info.param.pVariant->szName;
    for (char& c : s)
        if (!std::isalnum(static_cast<unsigned char>(c)))
            c = '_';
    return s;
}

bool IsUsed(const MediaFile& file, const Variant& variant, bool bOriginalIsJpeg)
{
    if (file.eSlot == Slot::HeightMap)
        return variant.bMapTaken;
    return variant.eTexture == Texture::Taken ||
           (variant.eTexture == Texture::TakenIfJpeg && bOriginalIsJpeg);
}

struct FrameLog
{
    int iFrames = 0;
    seams::DrawRecord records[16];
};

void OnPresent(void* pContext)
{
    FrameLog& run = *static_cast<FrameLog*>(pContext);
    if (++run.iFrames == 3)
        seams::SetKeyDown(VK_ESCAPE, true);
}

class BadMedia : public ::testing::TestWithParam<Row>
{
  protected:
    void SetUp() override
    {
        dir = testfolder::Make("skerry-media");
        // Every file but the one under test is the real one.
        for (const MediaFile& file : kFiles)
        {
            fs::create_directories((dir / file.szPath).parent_path());
            fs::create_symlink(fs::path(SKERRY_SOURCE_MEDIA) / file.szPath, dir / file.szPath);
        }
    }
    void TearDown() override { fs::remove_all(dir); }

    fs::path dir;
};

const seams::DrawRecord* NthDrawOf(const FrameLog& run, DWORD dwFVF, int n)
{
    for (int i = 0; i < 16; ++i)
        if (run.records[i].dwFVF == dwFVF && n-- == 0)
            return &run.records[i];
    return nullptr;
}

} // namespace

TEST_P(BadMedia, GivesTheProgramsAnswerAndEndsClean)
{
    const MediaFile& file = *GetParam().pFile;
    const Variant& variant = *GetParam().pVariant;
    const fs::path original = fs::path(SKERRY_SOURCE_MEDIA) / file.szPath;
    const fs::path target = dir / file.szPath;
    fs::remove(target);
    if (variant.ePlace == Place::Fifo)
    {
        ASSERT_EQ(mkfifo(target.c_str(), 0644), 0);
    }
    else if (variant.ePlace == Place::Folder)
    {
        ASSERT_TRUE(fs::create_directory(target));
    }
    else if (!variant.bMissing)
    {
        ASSERT_TRUE(testimages::WriteBytes(target.string(), variant.pfnMake(ReadFile(original))));
    }
    const bool bUsed = IsUsed(file, variant, original.extension() == ".jpg");

    seams::UseBackend(platform::Backend::Null);
    seams::UseSimulatedKeys(true);
    seams::UseSimulatedClock(true);
    seams::CaptureMessageBoxes(true);
    seams::SetMediaFolder(dir.string().c_str());
    FrameLog run;
    seams::SetPresentHook(OnPresent, &run);
    seams::StartTrace(run.records, 16);
    ::testing::internal::CaptureStderr();
    const int iStatus = WinMain(nullptr, nullptr, nullptr, 0);
    const std::string sErr = ::testing::internal::GetCapturedStderr();
    seams::StopTrace();

    EXPECT_EQ(seams::LiveDeviceObjects(), 0);
    if (!bUsed)
    {
        EXPECT_NE(sErr.find((dir / file.szPath).string()), std::string::npos)
            << "stderr must name it by its full path:\n"
            << sErr;
    }
    if (variant.ePlace != Place::Bytes)
    {
        EXPECT_NE(sErr.find("not a regular file"), std::string::npos) << sErr;
    }
    if (file.eSlot == Slot::Ocean && !bUsed)
    {
        EXPECT_EQ(iStatus, 1);
        EXPECT_EQ(run.iFrames, 0);
        ASSERT_EQ(seams::MessageBoxCount(), 1);
        EXPECT_STREQ(seams::LastMessageBoxText(),
                     " Error Setting Texture In 'CXSurface::SetTexture(..)'");
        return;
    }
    EXPECT_EQ(iStatus, 0);
    EXPECT_EQ(run.iFrames, 3) << "the scene must run on";
    if (file.eSlot == Slot::HeightMap)
    {
        EXPECT_EQ(seams::MessageBoxCount(), bUsed ? 0 : 1);
        if (!bUsed)
        {
            EXPECT_STREQ(seams::LastMessageBoxText(), "Error Loading Bitmap");
            EXPECT_STREQ(seams::LastMessageBoxCaption(), "Error Loading Bitmap");
            EXPECT_EQ(scene_state::BallPos().y, 0.5f);
        }
        EXPECT_EQ(NthDrawOf(run, 0x142, 0) != nullptr, bUsed) << "the terrain draws iff built";
        return;
    }
    EXPECT_EQ(seams::MessageBoxCount(), 0);
    // Draws are told apart by their vertex formats: terrain 0x142, water
    // 0x112, the six sky faces 0x102.
    const seams::DrawRecord* pDraw = file.eSlot == Slot::ColourMap ? NthDrawOf(run, 0x142, 0)
                                     : file.eSlot == Slot::Ocean
                                         ? NthDrawOf(run, 0x112, 0)
                                         : NthDrawOf(run, 0x102, file.iSkyDraw);
    ASSERT_NE(pDraw, nullptr);
    EXPECT_EQ(pDraw->pTexture != nullptr, bUsed);
}

INSTANTIATE_TEST_SUITE_P(Files, BadMedia, ::testing::ValuesIn(AllRows()), RowName);
