// The page's entry: the program's own entry point takes over at once. The
// page's address may script the run as the capture tool does:
//   skerry.html?tick-step=16&keys=up:100-220&frames=600
// steps a simulated clock 16 ms a frame from tick-start (default 0), holds
// the keys in the frames given, hands each frame asked for to the page
// (Module.skerry.frame) and ends after the last by holding Escape.

#include <emscripten.h>
#include <malloc.h>

#include <cstdio>
#include <cstring>
#include <vector>

#include "platform/seams/FrameScript.h"
#include "platform/seams/TestSeams.h"

namespace
{

constexpr int kMaxPixels = 1024 * 1024;

seams::FrameScript g_script;
DWORD g_aPixels[kMaxPixels];

// The address's query, without its "?": a shared link's may be of any length.
EM_JS(int, PageQueryLength, (), { return lengthBytesUTF8(window.location.search.substring(1)); });

EM_JS(void, PageQuery, (char* szOut, int nSize),
      { stringToUTF8(window.location.search.substring(1), szOut, nSize); });

// With the frame, what the run has made by then: GL names, wireframe line
// lists and the heap bytes in use, which a steady frame leaves as they were.
EM_JS(void, PageFrame,
      (unsigned iFrame, const DWORD* pPixels, int iWidth, int iHeight, int iGlObjects,
       int iLineLists, int iHeapInUse),
      {
          Module.skerry.frame(
              iFrame, HEAPU8.subarray(pPixels, pPixels + 4 * iWidth * iHeight), iWidth, iHeight,
              {glObjects : iGlObjects, lineLists : iLineLists, heapInUse : iHeapInUse});
      });

EM_JS(void, PageEnded, (int iStatus, const char* szWhy),
      { Module.skerry.ended(iStatus, szWhy ? UTF8ToString(szWhy) : ""); });

void HandFrameToPage(seams::FrameScript& script, unsigned iFrame)
{
    int iWidth = 0, iHeight = 0;
    if (!seams::BackBufferSize(&iWidth, &iHeight) || iWidth * iHeight > kMaxPixels ||
        !seams::ReadBackBuffer(g_aPixels, iWidth, iHeight))
    {
        std::fprintf(stderr, "skerry: frame %u could not be read back\n", iFrame);
        script.bFailed = true;
        return;
    }
    PageFrame(iFrame, g_aPixels, iWidth, iHeight, seams::GlObjectsCreated(), seams::LineListsMade(),
              static_cast<int>(mallinfo().uordblks));
}

// One name=value pair of the address; false for a bad value of a scripted-run
// parameter, with the cause in szWhy. Any other name is left to whoever put it
// there.
bool TakeParameter(char* szPair, bool* pbScripted, char* szWhy, std::size_t nWhy)
{
    char* szValue = std::strchr(szPair, '=');
    if (szValue == nullptr)
        szValue = szPair + std::strlen(szPair);
    else
        *szValue++ = '\0';
    bool bOk = true;
    if (std::strcmp(szPair, "tick-step") == 0)
        bOk = seams::ParseTicks(szValue, &g_script.dwTickStep);
    else if (std::strcmp(szPair, "tick-start") == 0)
        bOk = seams::ParseTicks(szValue, &g_script.dwTickStart);
    else if (std::strcmp(szPair, "keys") == 0)
        return (*pbScripted = true, seams::ParseKeySpans(szValue, &g_script, szWhy, nWhy));
    else if (std::strcmp(szPair, "frames") == 0)
        return (*pbScripted = true, seams::ParseFrameList(szValue, &g_script, szWhy, nWhy));
    else
        return true; // a shared link's own (utm_source, fbclid, ...): not the program's to read
    *pbScripted = true;
    if (!bOk)
        std::snprintf(szWhy, nWhy, "%s=%s is not a whole number of milliseconds", szPair, szValue);
    return bOk;
}

int HexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Decodes the %XX and + of an address in place. A % without two hex digits
// after it is kept as it is, as browsers keep it: the end of the pair may
// follow it, and must not be stepped over.
void Unescape(char* sz)
{
    char* pOut = sz;
    for (const char* p = sz; *p != '\0'; ++p)
    {
        const int iHigh = *p == '%' ? HexDigit(p[1]) : -1;
        const int iLow = iHigh >= 0 ? HexDigit(p[2]) : -1;
        if (iLow >= 0)
        {
            *pOut++ = static_cast<char>(iHigh * 16 + iLow);
            p += 2;
        }
        else
            *pOut++ = *p == '+' ? ' ' : *p;
    }
    *pOut = '\0';
}

} // namespace

int main()
{
    std::vector<char> query(static_cast<std::size_t>(PageQueryLength()) + 1);
    PageQuery(query.data(), static_cast<int>(query.size()));
    char szWhy[256] = "";
    bool bScripted = false;
    bool bOk = true;
    for (char* szPair = std::strtok(query.data(), "&"); bOk && szPair != nullptr;
         szPair = std::strtok(nullptr, "&"))
    {
        Unescape(szPair);
        bOk = TakeParameter(szPair, &bScripted, szWhy, sizeof szWhy);
    }
    if (!bOk)
    {
        std::fprintf(stderr, "skerry: %s\n", szWhy);
        PageEnded(2, szWhy);
        return 2;
    }
    if (bScripted)
    {
        g_script.pfnFrame = HandFrameToPage;
        seams::StartFrameScript(g_script);
    }

    char szCommandLine[] = "";
    int iStatus = WinMain(GetModuleHandleA(nullptr), nullptr, szCommandLine, SW_SHOWDEFAULT);
    // Every way out of WinMain must have released each device object once.
    const int iAlive = platform::device::LiveDeviceObjects();
    if (iAlive != 0)
    {
        std::snprintf(szWhy, sizeof szWhy, "%d device objects still alive at exit", iAlive);
        std::fprintf(stderr, "skerry: %s\n", szWhy);
        iStatus = iStatus != 0 ? iStatus : 1;
    }
    else if (g_script.bFailed)
    {
        std::snprintf(szWhy, sizeof szWhy, "a frame asked for could not be read back");
        iStatus = iStatus != 0 ? iStatus : 1;
    }
    PageEnded(iStatus, szWhy);
    return iStatus;
}
