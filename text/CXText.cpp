#include "text/CXText.h"

#include <cstring>

void FillTextFont(LOGFONTA* pFont)
{
    std::memset(pFont, 0, sizeof *pFont);
    pFont->lfHeight = 16;
    pFont->lfWidth = 0;
    pFont->lfEscapement = 0;
    pFont->lfOrientation = 0;
    pFont->lfWeight = FW_BOLD;
    pFont->lfItalic = 0;
    pFont->lfUnderline = 0;
    pFont->lfStrikeOut = 0;
    pFont->lfCharSet = DEFAULT_CHARSET;
    pFont->lfOutPrecision = OUT_DEFAULT_PRECIS;
    pFont->lfClipPrecision = CLIP_DEFAULT_PRECIS;
    pFont->lfQuality = ANTIALIASED_QUALITY;
    pFont->lfPitchAndFamily = DEFAULT_PITCH | FF_DONTCARE;
    std::strcpy(pFont->lfFaceName, "Arial");
}

bool CXText::Create(IDirect3DDevice8** ppDevice)
{
    pDevice = *ppDevice;
    LOGFONTA lfont;
    FillTextFont(&lfont);
    D3DXCreateFontIndirect(pDevice, &lfont, &pFont);
    return true;
}

void CXText::DrawText(const char* szText, int x, int y, D3DCOLOR dwColour)
{
    // A font that could not be made draws nothing.
    if (pFont == nullptr)
        return;
    char szbuff[200];
    // The text is an argument, not the format: a percent sign in it is drawn.
    wsprintfA(szbuff, "%s", szText);
    RECT r = {x, y, 200, 200};
    pFont->DrawTextA(szbuff, -1, &r, DT_TOP | DT_LEFT, dwColour);
}

void CXText::Release()
{
    // The scene releases its text also when it stopped before creating it.
    if (pFont != nullptr)
        pFont->Release();
}
