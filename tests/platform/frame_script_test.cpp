// The scripted run shared by the capture tool and the page's address.

#include <gtest/gtest.h>

#include <string>

#include "platform/seams/FrameScript.h"
#include "tests/support/RowName.h"
#include "tests/support/TestDevice.h"

namespace
{

// A row with bAccepted false has its last three fields ignored, because the test returns before
// reading them, so such rows just hold zeros there.
struct KeysCase
{
    const char* szName;
    const char* szSpec;
    bool bAccepted;
    int iSpans;
    // Frame numbers of the last span parsed. A lone frame is a span that starts and ends on
    // itself, so "up:100-220,space:300" has two spans and 300 in both fields.
    unsigned iFirstOfLast, iLastOfLast;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// KeysCase. A failing row then shows its spec rather than the bytes of the struct.
void PrintTo(const KeysCase& c, std::ostream* pOut)
{
    *pOut << '"' << c.szSpec << '"';
}

class KeySpans : public testing::TestWithParam<KeysCase>
{
};

TEST_P(KeySpans, ParseOrSayWhy)
{
    const KeysCase& c = GetParam();
    seams::FrameScript script;
    char szWhy[256] = "";
    EXPECT_EQ(seams::ParseKeySpans(c.szSpec, &script, szWhy, sizeof szWhy), c.bAccepted);
    // A refusal has to show the user the accepted form. What the script holds after a refusal is
    // not checked.
    if (!c.bAccepted)
    {
        EXPECT_NE(std::string(szWhy).find("KEY:FIRST-LAST"), std::string::npos) << szWhy;
        return;
    }
    // Stops the test on a wrong count, since iSpans - 1 is used as an index below. The empty spec
    // is accepted with no spans and would index -1, hence the guard that follows.
    ASSERT_EQ(script.iKeys, c.iSpans);
    if (c.iSpans > 0)
    {
        EXPECT_EQ(script.aKeys[c.iSpans - 1].iFirst, c.iFirstOfLast);
        EXPECT_EQ(script.aKeys[c.iSpans - 1].iLast, c.iLastOfLast);
    }
}

// An empty key spec is valid and means no keys, whereas the frame list test below refuses an empty
// list. Frames count from one, so "up:0-5" is refused, as is a span that ends before it starts.
INSTANTIATE_TEST_SUITE_P(
    Table, KeySpans,
    testing::Values(KeysCase{"Empty", "", true, 0, 0, 0},
                    KeysCase{"Span", "up:100-220", true, 1, 100, 220},
                    KeysCase{"LoneFrameAndList", "up:100-220,space:300", true, 2, 300, 300},
                    KeysCase{"EveryKey", "down:1,left:2,right:3,escape:4", true, 4, 4, 4},
                    KeysCase{"EndsBeforeItStarts", "up:50-10", false, 0, 0, 0},
                    KeysCase{"FrameZero", "up:0-5", false, 0, 0, 0},
                    KeysCase{"UnknownKey", "jump:1-2", false, 0, 0, 0},
                    KeysCase{"NoColon", "up", false, 0, 0, 0},
                    KeysCase{"TrailingGarbage", "up:1-2x", false, 0, 0, 0},
                    KeysCase{"NotANumber", "up:abc", false, 0, 0, 0}),
    RowName());

TEST(FrameList, TakesFramesFromOneAndRefusesTheRest)
{
    struct
    {
        const char* szSpec;
        bool bAccepted;
        const char* szNamed; // the item the refusal names
    } const cases[] = {{"1,600", true, ""}, {"600", true, ""},        {"", false, "''"},
                       {"0", false, "'0'"}, {"1,,2", false, "''"},    {"5x", false, "'5x'"},
                       {"1,", false, "''"}, {"3,7x,9", false, "'7x'"}};
    for (const auto& c : cases)
    {
        // A new script for each row keeps frames accepted from one list from counting towards the
        // next.
        seams::FrameScript script;
        char szWhy[256] = "";
        EXPECT_EQ(seams::ParseFrameList(c.szSpec, &script, szWhy, sizeof szWhy), c.bAccepted)
            << c.szSpec;
        if (!c.bAccepted)
        {
            // rfind with position 0 matches only at the start, so the message must open with the
            // quoted item. For "3,7x,9" that is '7x' alone, and for "1," it is the empty item
            // after the comma.
            EXPECT_EQ(std::string(szWhy).rfind(std::string(c.szNamed) + " is not a frame", 0), 0u)
                << c.szSpec << ": " << szWhy;
        }
    }
    // One more than fits is named as the one too many.
    {
        // The list runs from 1 to kMaxFrames + 1. The text expected below spells out 33 and 32, so
        // it has to change together with that constant.
        seams::FrameScript script;
        char szWhy[256] = "";
        std::string sList = "1";
        for (int i = 2; i <= seams::FrameScript::kMaxFrames + 1; ++i)
            sList += "," + std::to_string(i);
        EXPECT_FALSE(seams::ParseFrameList(sList.c_str(), &script, szWhy, sizeof szWhy));
        EXPECT_EQ(std::string(szWhy), "'33' is one frame too many (at most 32 frames)");
    }
    // Starts at a value that neither accepted parse gives, so a call that reports success without
    // storing its result is noticed.
    DWORD dwTicks = 7;
    EXPECT_TRUE(seams::ParseTicks("0x10", &dwTicks));
    EXPECT_EQ(dwTicks, 16u);
    // Decimal even with a leading zero, as the capture tool and the command
    // line read numbers: never octal.
    EXPECT_TRUE(seams::ParseTicks("010", &dwTicks));
    EXPECT_EQ(dwTicks, 10u);
    EXPECT_FALSE(seams::ParseTicks("abc", &dwTicks));
    // This is 2 to the power 32, one more than a DWORD holds; cut to 32 bits it would pass as 0.
    // The -1 below would likewise wrap to the largest value if it were converted unsigned.
    EXPECT_FALSE(seams::ParseTicks("4294967296", &dwTicks));
    EXPECT_FALSE(seams::ParseTicks("-1", &dwTicks));
}

// Presents on the null device stand in for the program's frames: after each
// one the clock and the keys are those of the next frame, the frames asked
// for are handed over, and Escape goes down after the last of them.
TEST(FrameScriptRun, SetsEachFramesClockAndKeysAndEndsAfterTheLast)
{
    IDirect3D8* pDirect3D = nullptr;
    IDirect3DDevice8* pDevice = nullptr;
    ASSERT_EQ(testdevice::Make(platform::Backend::Null, 8, 8, &pDirect3D, &pDevice), S_OK);
    seams::FrameScript script;
    char szWhy[256] = "";
    ASSERT_TRUE(seams::ParseKeySpans("up:2-3", &script, szWhy, sizeof szWhy));
    ASSERT_TRUE(seams::ParseFrameList("2,4", &script, szWhy, sizeof szWhy));
    // Frame n reads 1000 + 16 * (n - 1), so the fourth reads 1048.
    script.dwTickStart = 1000;
    script.dwTickStep = 16;
    // Static so that the lambdas below can reach the strings without capturing anything. Being
    // static they outlive one run of the test, so they are cleared first in case it is repeated in
    // the same process.
    static std::string s_handed, s_every;
    s_handed.clear();
    s_every.clear();
    script.pfnFrame = [](seams::FrameScript&, unsigned iFrame) {
        s_handed += std::to_string(iFrame) + ";";
    };
    script.pfnEveryFrame = [](seams::FrameScript&, unsigned iFrame) {
        s_every += std::to_string(iFrame) + ";";
    };
    // Has to come before the loop: the first frame's clock is read before any Present and must
    // already be 1000.
    seams::StartFrameScript(script);

    std::string sSeen;
    for (int iFrame = 1; iFrame <= 4; ++iFrame)
    {
        // Sampled before Present, so each group is what that frame itself would see. Bit 0x80 is
        // the key-down state; with "up:2-3" the u appears in the second and third groups only.
        sSeen += std::to_string(GetTickCount()) + (GetKeyState(VK_UP) & 0x80 ? "u" : "-") +
                 (GetKeyState(VK_ESCAPE) & 0x80 ? "e" : "-") + " ";
        pDevice->Present(nullptr, nullptr, nullptr, nullptr);
    }
    // Read before the cleanup below, which releases all keys and would lose the answer.
    const bool bEscapeAtEnd = (GetKeyState(VK_ESCAPE) & 0x80) != 0;
    // The hook, the clock and the keys are process-wide, so they are put back before the
    // expectations for the sake of later tests.
    seams::SetPresentHook(nullptr, nullptr);
    seams::UseSimulatedClock(false);
    seams::ReleaseAllKeys();
    seams::UseSimulatedKeys(false);
    pDevice->Release();
    pDirect3D->Release();

    EXPECT_EQ(sSeen, "1000-- 1016u- 1032u- 1048-- ");
    // Only the listed frames reach pfnFrame, while pfnEveryFrame gets all four.
    EXPECT_EQ(s_handed, "2;4;");
    EXPECT_EQ(s_every, "1;2;3;4;");
    EXPECT_TRUE(bEscapeAtEnd);
}

} // namespace
