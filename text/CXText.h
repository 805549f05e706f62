#pragma once
// A font made once and a short string drawn with it at a screen position.

#include "platform/api/D3DX8.h"

class CXText
{
  public:
    IDirect3DDevice8* pDevice;
    ID3DXFont* pFont;

    bool Create(IDirect3DDevice8** ppDevice);
    // Texts longer than 199 characters are cut to fit; the rectangle reaches to
    // the fixed screen point (200, 200), so the text is clipped there.
    void DrawText(const char* szText, int x, int y, D3DCOLOR dwColour);
    void Release();
};

// The description both the frame-rate text and every CXText use: "Arial",
// 16 pixels high, bold, antialiased.
void FillTextFont(LOGFONTA* pFont);
