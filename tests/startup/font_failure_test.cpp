// A font that cannot be made is told once, naming the face and the cause,
// and remembered: the frame-rate text asks for it every frame, and each ask
// after the first touches no file. Here no font is installed at all: a
// fontconfig file of the test's own lists none.

#include <gtest/gtest.h>

#include <sys/inotify.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/api/D3DX8.h"
#include "platform/seams/TestSeams.h"
#include "tests/support/TestDevice.h"
#include "tests/support/TestFolder.h"

namespace fs = std::filesystem;

namespace
{

// Counts lines that contain sPart, not occurrences: a line with two matches adds one. With "a\nb"
// the first pass ends at 1 and moves iStart to 2; the second finds no newline, takes iEnd as 3,
// and iStart becomes 4, which ends the loop. A trailing newline adds no empty line.
int CountLines(const std::string& s, const std::string& sPart)
{
    int n = 0;
    std::size_t iStart = 0;
    while (iStart < s.size())
    {
        std::size_t iEnd = s.find('\n', iStart);
        if (iEnd == std::string::npos)
            iEnd = s.size();
        n += s.substr(iStart, iEnd - iStart).find(sPart) != std::string::npos;
        iStart = iEnd + 1;
    }
    return n;
}

class NoFontInstalled : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        fs::create_directories(root);
        // The temporary stream closes at the end of this statement, so the file is complete on
        // disk before FONTCONFIG_FILE names it.
        std::ofstream(config) << "<?xml version=\"1.0\"?>\n<fontconfig><cachedir>"
                              << (root / "cache").string() << "</cachedir></fontconfig>\n";
        ::setenv("FONTCONFIG_FILE", config.c_str(), 1);
        ASSERT_EQ(testdevice::Make(platform::Backend::Null, 0, 0, &pDirect3D, &pDevice), S_OK);
    }
    void TearDown() override
    {
        // TearDown runs even when the assertion in SetUp fails, so either pointer may still be
        // null here.
        if (pDevice != nullptr)
            pDevice->Release();
        if (pDirect3D != nullptr)
            pDirect3D->Release();
        ::unsetenv("FONTCONFIG_FILE");
        fs::remove_all(root);
    }

    // E_FAIL and no object, as for every font here.
    void ExpectNoFont(const LOGFONTA& font)
    {
        // Starts as a non-null dummy, never dereferenced, so that the null check below proves the
        // call itself cleared the pointer.
        ID3DXFont* pFont = reinterpret_cast<ID3DXFont*>(1);
        EXPECT_EQ(D3DXCreateFontIndirect(pDevice, &font, &pFont), E_FAIL);
        EXPECT_EQ(pFont, nullptr);
    }

    fs::path root = testfolder::Make("skerry-nofont");
    // Built from root, so it must stay declared after it: members are initialised in declaration
    // order.
    std::string config = (root / "fonts.conf").string();
    IDirect3D8* pDirect3D = nullptr;
    IDirect3DDevice8* pDevice = nullptr;
};

} // namespace

TEST_F(NoFontInstalled, IsToldOnceAndLaterFramesTouchNoFile)
{
    // Non-blocking, so that read returns -1 once the queue is empty and the loop in Opens ends
    // instead of waiting for another event.
    const int iWatch = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    ASSERT_GE(iWatch, 0);
    ASSERT_GE(inotify_add_watch(iWatch, config.c_str(), IN_OPEN), 0);
    // Drains the queue, so each call counts only the opens since the previous one. Events vary in
    // length: each is a header followed by len bytes of name, and the step must add both.
    auto Opens = [&] {
        alignas(inotify_event) char buffer[4096];
        int n = 0;
        for (ssize_t iRead; (iRead = read(iWatch, buffer, sizeof buffer)) > 0;)
            for (char* p = buffer; p < buffer + iRead;
                 p += sizeof(inotify_event) + reinterpret_cast<inotify_event*>(p)->len)
                ++n;
        return n;
    };

    const LOGFONTA font = testdevice::FrameRateFont();
    ::testing::internal::CaptureStderr();
    ExpectNoFont(font);
    // Must be read before the loop, or the first lookup's opens would be counted as later ones.
    const int iFirstOpens = Opens();
    for (int iFrame = 0; iFrame < 3; ++iFrame)
        ExpectNoFont(font);
    const int iLaterOpens = Opens();
    const std::string sErr = ::testing::internal::GetCapturedStderr();
    close(iWatch);

    EXPECT_GT(iFirstOpens, 0) << "the first lookup reads the font configuration";
    EXPECT_EQ(iLaterOpens, 0) << "the failed lookup is remembered";
    EXPECT_EQ(CountLines(sErr, "D3DXCreateFontIndirect"), 1) << sErr;
    EXPECT_EQ(CountLines(sErr, "\"Arial\""), 1) << sErr;
    EXPECT_EQ(CountLines(sErr, "no installed font matches the face name"), 1) << sErr;
}

TEST_F(NoFontInstalled, TheCapOnDescriptionsIsToldOnce)
{
    LOGFONTA font = testdevice::FrameRateFont();
    std::string aErr[2];
    // Both passes ask for the same 40 heights. The first goes beyond the 16 descriptions of the
    // message; the second repeats them all and must print nothing.
    for (std::string& sErr : aErr)
    {
        ::testing::internal::CaptureStderr();
        for (LONG iHeight = 1; iHeight <= 40; ++iHeight)
        {
            font.lfHeight = iHeight;
            ExpectNoFont(font);
        }
        sErr = ::testing::internal::GetCapturedStderr();
    }
    EXPECT_EQ(CountLines(aErr[0], "more than 16 font descriptions"), 1) << aErr[0];
    EXPECT_GE(CountLines(aErr[0], "no installed font matches"), 1) << aErr[0];
    EXPECT_EQ(aErr[1], "") << "every description is remembered or refused silently";
}
