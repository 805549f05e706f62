#include "app/Setup.h"
#include "app/Shell.h"
#include "text/CXText.h"

// Frames are counted in windows of 1000 ms of the tick counter. All three are
// unsigned 32-bit and compared as such, so the counter's wrap ends a window
// early once, as an unsigned comparison must.
static DWORD g_frameCount = 0;
static DWORD g_shownFrameRate = 0;
static DWORD g_nextTick = 0;

void DrawFrameRate()
{
    const DWORD now = GetTickCount();
    // Strictly greater: a frame whose tick equals the end tick still counts
    // into the old window.
    if (g_nextTick < now)
    {
        g_nextTick = now + 1000;
        g_shownFrameRate = g_frameCount;
        g_frameCount = 0;
    }
    // The frame that closes a window is the first of the next one.
    g_frameCount += 1;

    // A new font every frame: the font service keeps faces and glyphs behind
    // the objects it hands out, so this costs no file access or rasterising.
    LOGFONTA lfont;
    FillTextFont(&lfont);
    ID3DXFont* aFont = nullptr;
    D3DXCreateFontIndirect(g_pDevice, &lfont, &aFont);
    if (aFont == nullptr)
        return;

    char szbuff[200];
    wsprintfA(szbuff, " Press Escape to Exit\n Frames Per Second: %d",
              static_cast<int>(g_shownFrameRate));
    RECT r = {0, 0, 200, 200};
    aFont->DrawTextA(szbuff, -1, &r, DT_TOP | DT_LEFT, kFrameRateTextColour);
    aFont->Release();
}

namespace frame_rate_state
{
DWORD FrameCount()
{
    return g_frameCount;
}
DWORD ShownFrameRate()
{
    return g_shownFrameRate;
}
DWORD NextTick()
{
    return g_nextTick;
}
void Reset()
{
    g_frameCount = g_shownFrameRate = g_nextTick = 0;
}
} // namespace frame_rate_state
