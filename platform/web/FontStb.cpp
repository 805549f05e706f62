// The browser's rasteriser: stb_truetype over the one face packaged with the
// page, Liberation Sans Bold, which is what the desktop's fontconfig gives
// the program's bold "Arial" (see DeviceNative.h). Sizes follow FreeType's
// reading of the description, so lines and advances come out as on the
// desktop; only the glyphs' hinting differs.

#define STB_TRUETYPE_IMPLEMENTATION
#include <stb_truetype.h>

#include <cmath>
#include <cstdio>
#include <vector>

#include "platform/device/DeviceNative.h"

namespace
{

constexpr const char* kFaceFile = "/fonts/LiberationSans-Bold.ttf";
constexpr LONG kMaxPixels = 1024;

struct StbFace
{
    stbtt_fontinfo info;
    float fScale = 0.0f;
};

std::vector<unsigned char> g_fontFile; // stb_truetype reads the face from here
StbFace g_faces[16];
int g_iFaces = 0;
std::vector<BYTE> g_glyph; // the last glyph rendered

bool LoadFile()
{
    if (!g_fontFile.empty())
        return true;
    std::FILE* pFile = std::fopen(kFaceFile, "rb");
    if (pFile == nullptr)
        return false;
    std::fseek(pFile, 0, SEEK_END);
    const long nBytes = std::ftell(pFile);
    std::fseek(pFile, 0, SEEK_SET);
    g_fontFile.resize(nBytes > 0 ? static_cast<std::size_t>(nBytes) : 0);
    const bool bRead = nBytes > 0 && std::fread(g_fontFile.data(), 1, g_fontFile.size(), pFile) ==
                                         g_fontFile.size();
    std::fclose(pFile);
    if (!bRead)
        g_fontFile.clear();
    return bRead;
}

// TrueType faces that ask for whole pixels per em (bit 3 of the head table's
// flags) are scaled by FreeType to the rounded size, which sets the advances.
bool WholePixelsPerEm(const stbtt_fontinfo& info)
{
    const stbtt_uint32 iHead = stbtt__find_table(info.data, info.fontstart, "head");
    return iHead != 0 && (ttUSHORT(info.data + iHead + 16) & 8) != 0;
}

} // namespace

namespace platform::device::native
{

bool OpenFace(const LOGFONTA& font, FontFace* pFace, char* szWhy, std::size_t nWhy)
{
    if (g_iFaces == static_cast<int>(sizeof g_faces / sizeof g_faces[0]))
    {
        std::snprintf(szWhy, nWhy, "more than %d sizes of the face in use", g_iFaces);
        return false;
    }
    if (!LoadFile())
    {
        std::snprintf(szWhy, nWhy, "%s is not packaged with the page or cannot be read", kFaceFile);
        return false;
    }
    StbFace& face = g_faces[g_iFaces];
    if (!stbtt_InitFont(&face.info, g_fontFile.data(), 0))
    {
        std::snprintf(szWhy, nWhy, "%s is no TrueType face", kFaceFile);
        return false;
    }
    // A positive height is the cell (ascent plus descent), a negative one the
    // em; 0 asks for the platform's ordinary size.
    const LONG lfPixels =
        font.lfHeight > 0 ? font.lfHeight : (font.lfHeight < 0 ? -font.lfHeight : 12);
    if (lfPixels > kMaxPixels)
    {
        std::snprintf(szWhy, nWhy, "the face cannot be set to that height");
        return false;
    }
    const float fPixels = static_cast<float>(lfPixels);
    const float fCellScale = font.lfHeight > 0
                                 ? stbtt_ScaleForPixelHeight(&face.info, fPixels)
                                 : stbtt_ScaleForMappingEmToPixels(&face.info, fPixels);
    const int iUnitsPerEm = ttUSHORT(face.info.data + face.info.head + 18);
    face.fScale = fCellScale;
    if (WholePixelsPerEm(face.info))
        face.fScale = stbtt_ScaleForMappingEmToPixels(
            &face.info, std::round(fCellScale * static_cast<float>(iUnitsPerEm)));
    int iAscent = 0, iDescent = 0, iGap = 0;
    stbtt_GetFontVMetrics(&face.info, &iAscent, &iDescent, &iGap);
    const int iAscentPixels = static_cast<int>(std::ceil(static_cast<float>(iAscent) * fCellScale));
    const int iDescentPixels =
        static_cast<int>(std::floor(static_cast<float>(iDescent) * fCellScale));
    pFace->pNative = &face;
    pFace->iAscent = iAscentPixels;
    // The platform's lines are the cell, whatever the rounding of its parts.
    pFace->iLineHeight =
        font.lfHeight > 0 ? static_cast<int>(font.lfHeight) : iAscentPixels - iDescentPixels;
    ++g_iFaces;
    return true;
}

bool RenderGlyph(FontFace& face, int c, GlyphImage* pImage)
{
    const StbFace& stb = *static_cast<const StbFace*>(face.pNative);
    // The page's text is Latin-1, and Latin-1 is the first 256 code points.
    const int iGlyph = stbtt_FindGlyphIndex(&stb.info, c);
    if (iGlyph == 0 && c != ' ')
        return false;
    int iAdvance = 0, iBearing = 0;
    stbtt_GetGlyphHMetrics(&stb.info, iGlyph, &iAdvance, &iBearing);
    int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    stbtt_GetGlyphBitmapBox(&stb.info, iGlyph, stb.fScale, stb.fScale, &x0, &y0, &x1, &y1);
    pImage->iWidth = x1 - x0;
    pImage->iHeight = y1 - y0;
    pImage->iPitch = pImage->iWidth;
    pImage->iLeft = x0;
    pImage->iTop = -y0;
    pImage->iAdvance = static_cast<int>(std::lround(static_cast<float>(iAdvance) * stb.fScale));
    g_glyph.assign(static_cast<std::size_t>(pImage->iWidth > 0 ? pImage->iWidth : 0) *
                       static_cast<std::size_t>(pImage->iHeight > 0 ? pImage->iHeight : 0),
                   0);
    if (!g_glyph.empty())
        stbtt_MakeGlyphBitmap(&stb.info, g_glyph.data(), pImage->iWidth, pImage->iHeight,
                              pImage->iPitch, stb.fScale, stb.fScale, iGlyph);
    pImage->pRows = g_glyph.data();
    return true;
}

} // namespace platform::device::native
