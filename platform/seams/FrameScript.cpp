// A scripted run: the clock, the keys and the frames handed over, set after
// each present for the frame that follows.

#include "platform/seams/FrameScript.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/os/CommandLine.h"
#include "platform/seams/TestSeams.h"

namespace platform::seams
{
namespace
{

// Matches by length as well as by characters, because the name is a slice of the spec with no
// terminator of its own. "up" in "up:100" is compared over 2 characters, and "upper" fails on
// length. Case matters; an unknown name gives -1.
int KeyByName(const char* szName, std::size_t nLength)
{
    struct
    {
        const char* szName;
        int nKey;
    } const table[] = {{"up", VK_UP},       {"down", VK_DOWN},   {"left", VK_LEFT},
                       {"right", VK_RIGHT}, {"space", VK_SPACE}, {"escape", VK_ESCAPE}};
    for (const auto& k : table)
        if (std::strlen(k.szName) == nLength && std::strncmp(szName, k.szName, nLength) == 0)
            return k.nKey;
    return -1;
}

// A frame number from 1 up; p moves past its digits.
bool ParseFrame(const char*& p, unsigned* piFrame)
{
    // strtoul would skip leading spaces and take a sign, so the first character must already be a
    // digit.
    if (*p < '0' || *p > '9')
        return false;
    // strtoul sets errno on overflow but does not clear it on success, so an old value would look
    // like a failure.
    errno = 0;
    char* pEnd = nullptr;
    const unsigned long n = std::strtoul(p, &pEnd, 10);
    if (errno != 0 || n == 0 || n > 0xFFFFFFFFul)
        return false;
    // Moved only on success; after a refusal p still stands at the item.
    p = pEnd;
    *piFrame = static_cast<unsigned>(n);
    return true;
}

// Holds the keys of the given frame down and every other key up.
void ApplyKeys(const FrameScript& script, unsigned iFrame)
{
    seams::ReleaseAllKeys();
    for (int i = 0; i < script.iKeys; ++i)
        if (iFrame >= script.aKeys[i].iFirst && iFrame <= script.aKeys[i].iLast)
            seams::SetKeyDown(script.aKeys[i].nVirtKey, true);
}

// With iFrame counted up first, the callbacks see the number of the frame just presented, while
// the clock and keys are set for the next one. From start 0 and step 16, the second present sets
// 32 for frame 3.
void OnPresent(void* pContext)
{
    FrameScript& script = *static_cast<FrameScript*>(pContext);
    ++script.iFrame;
    // The list need not be sorted, and a frame listed twice is handed over twice.
    for (int i = 0; i < script.iFrames; ++i)
        if (script.aiFrames[i] == script.iFrame && script.pfnFrame != nullptr)
            script.pfnFrame(script, script.iFrame);
    if (script.pfnEveryFrame != nullptr)
        script.pfnEveryFrame(script, script.iFrame);
    seams::SetTickCount(script.dwTickStart + script.dwTickStep * script.iFrame);
    ApplyKeys(script, script.iFrame + 1);
    // Must follow ApplyKeys, which releases every key, Escape included. A callback that sets
    // bFailed ends the run at this same present.
    if (script.bFailed || script.iFrame >= LastFrame(script))
        seams::SetKeyDown(VK_ESCAPE, true);
}

} // namespace

unsigned LastFrame(const FrameScript& script)
{
    // The list may be in any order, so "600,1" gives 600.
    unsigned iLast = 1;
    for (int i = 0; i < script.iFrames; ++i)
        iLast = script.aiFrames[i] > iLast ? script.aiFrames[i] : iLast;
    return iLast;
}

// Spans are appended as they parse, so those before a refused item stay in the script. A null or
// empty spec adds none and succeeds.
bool ParseKeySpans(const char* szSpec, FrameScript* pScript, char* szWhy, std::size_t nWhy)
{
    const char* p = szSpec != nullptr ? szSpec : "";
    while (*p != '\0')
    {
        const char* szItem = p;
        const char* pColon = std::strchr(p, ':');
        const std::size_t nItem = std::strcspn(p, ",");
        FrameScript::KeySpan span{};
        // The colon found may belong to a later item: in "up,down:3" it lies past the end of "up",
        // which is therefore refused.
        span.nVirtKey = pColon != nullptr && pColon < p + nItem
                            ? KeyByName(p, static_cast<std::size_t>(pColon - p))
                            : -1;
        bool bOk = span.nVirtKey >= 0;
        if (bOk)
        {
            p = pColon + 1;
            bOk = ParseFrame(p, &span.iFirst);
            span.iLast = span.iFirst;
            if (bOk && *p == '-')
                bOk = ParseFrame(++p, &span.iLast) && span.iLast >= span.iFirst;
            // Nothing may trail the frames: "up:5x" stops at the x and is refused.
            bOk = bOk && (*p == ',' || *p == '\0');
        }
        if (!bOk || pScript->iKeys == FrameScript::kMaxKeys)
        {
            std::snprintf(szWhy, nWhy, "'%.*s' is not KEY:FIRST-LAST (%s)", static_cast<int>(nItem),
                          szItem,
                          bOk ? "too many spans"
                              : "keys up, down, left, right, space, escape; "
                                "frames from 1, the last not before the first");
            return false;
        }
        pScript->aKeys[pScript->iKeys++] = span;
        p = *p == ',' ? p + 1 : p;
    }
    return true;
}

bool ParseFrameList(const char* szSpec, FrameScript* pScript, char* szWhy, std::size_t nWhy)
{
    // Every item is a frame: an empty one is refused wherever it stands, the
    // last one included.
    const char* p = szSpec != nullptr ? szSpec : "";
    for (;;)
    {
        const char* szItem = p;
        const std::size_t nItem = std::strcspn(p, ",");
        unsigned iFrame = 0;
        const bool bOk = ParseFrame(p, &iFrame) && p == szItem + nItem;
        if (!bOk || pScript->iFrames == FrameScript::kMaxFrames)
        {
            std::snprintf(szWhy, nWhy,
                          bOk ? "'%.*s' is one frame too many (at most %d frames)"
                              : "'%.*s' is not a frame number (frames counted from 1, at most %d)",
                          static_cast<int>(nItem), szItem, FrameScript::kMaxFrames);
            return false;
        }
        // Reached only with room left, so iFrames never passes kMaxFrames.
        pScript->aiFrames[pScript->iFrames++] = iFrame;
        if (*p == '\0')
            return true;
        ++p;
    }
}

bool ParseTicks(const char* szValue, DWORD* pdwOut)
{
    unsigned long long n = 0;
    if (!os::ParseWholeNumber(szValue, 0, 0xFFFFFFFFull, &n))
        return false;
    *pdwOut = static_cast<DWORD>(n);
    return true;
}

void StartFrameScript(FrameScript& script)
{
    seams::UseSimulatedClock(true);
    seams::UseSimulatedKeys(true);
    seams::SetTickCount(script.dwTickStart);
    // OnPresent sets keys only for frames after a present, so frame 1 gets its own here.
    ApplyKeys(script, 1);
    seams::SetPresentHook(OnPresent, &script);
}

} // namespace platform::seams
