#pragma once
// The font service's two halves. Font.cpp keeps what every backend shares:
// the faces by description, the glyph atlas they are packed into, the font
// objects and the text layout. A rasteriser (FontFreeType.cpp on the desktop,
// web/FontStb.cpp in the browser) opens a face for a description and renders
// its glyphs. No FreeType header comes in through here.

#include <cstddef>
#include <vector>

#include "platform/api/D3DX8.h"

namespace platform::device
{

struct Glyph
{
    bool bPresent = false;
    int x = 0, y = 0, iWidth = 0, iHeight = 0; // in the atlas
    int iLeft = 0, iTop = 0;                   // from the pen on the baseline, y up
    int iAdvance = 0;
};

struct FontFace
{
    LOGFONTA key;
    void* pNative = nullptr; // the rasteriser's face, kept for the whole run; null: not made
    int iAscent = 0;
    int iLineHeight = 0;
    Glyph aGlyphs[256];
    int iAtlasWidth = 0;
    int iAtlasHeight = 0;
    std::vector<BYTE> coverage;
};

namespace font
{

// One rendered glyph: 8-bit coverage rows, top row first.
struct GlyphImage
{
    const BYTE* pRows = nullptr; // null: the glyph takes room but shows nothing
    int iPitch = 0;
    int iWidth = 0, iHeight = 0;
    int iLeft = 0, iTop = 0; // from the pen on the baseline, y up
    int iAdvance = 0;        // whole pixels
};

// Opens the face the description asks for at its size, and fills pNative,
// iAscent and iLineHeight; false, with the cause in szWhy, when no face
// serves it.
bool OpenFace(const LOGFONTA& font, FontFace* pFace, char* szWhy, std::size_t nWhy);
// Renders one Latin-1 character; false when the face has none. The image
// stays valid until the next call.
bool RenderGlyph(FontFace& face, int c, GlyphImage* pImage);

} // namespace font

} // namespace platform::device
