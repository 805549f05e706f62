// The desktop's rasteriser: fontconfig matches the description to a file and
// FreeType renders it (see DeviceNative.h).

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include <cstdio>
#include <cstring>

#include "platform/device/DeviceNative.h"

// The names of the layers it implements and calls.
using namespace platform;

namespace
{

FT_Library g_pFreeType = nullptr;

// The file fontconfig picks for the description, or false (and the reason in
// szWhy) when none.
bool MatchFile(const LOGFONTA& font, char* szFile, std::size_t nSize, int* pIndex, char* szWhy,
               std::size_t nWhy)
{
    if (!FcInit())
    {
        std::snprintf(szWhy, nWhy, "fontconfig cannot be set up");
        return false;
    }
    char szFamily[LF_FACESIZE + 1] = {};
    std::memcpy(szFamily, font.lfFaceName, LF_FACESIZE);
    FcPattern* pPattern = FcPatternCreate();
    FcPatternAddString(
        pPattern, FC_FAMILY,
        reinterpret_cast<const FcChar8*>(szFamily[0] != '\0' ? szFamily : "sans-serif"));
    int iWeight = font.lfWeight > 0 ? static_cast<int>(font.lfWeight) : 400;
    FcPatternAddInteger(pPattern, FC_WEIGHT, FcWeightFromOpenType(iWeight));
    FcPatternAddInteger(pPattern, FC_SLANT, font.lfItalic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
    FcConfigSubstitute(nullptr, pPattern, FcMatchPattern);
    FcDefaultSubstitute(pPattern);
    FcResult eResult = FcResultNoMatch;
    FcPattern* pMatch = FcFontMatch(nullptr, pPattern, &eResult);
    FcPatternDestroy(pPattern);
    bool bFound = false;
    FcChar8* szPath = nullptr;
    if (pMatch != nullptr && FcPatternGetString(pMatch, FC_FILE, 0, &szPath) == FcResultMatch)
    {
        bFound = std::snprintf(szFile, nSize, "%s", reinterpret_cast<const char*>(szPath)) <
                 static_cast<int>(nSize);
        if (FcPatternGetInteger(pMatch, FC_INDEX, 0, pIndex) != FcResultMatch)
            *pIndex = 0;
    }
    if (pMatch != nullptr)
        FcPatternDestroy(pMatch);
    // Each description is matched once and nothing else keeps fontconfig's
    // state: released here, none of it is left unfreed at exit.
    FcFini();
    if (!bFound)
        std::snprintf(szWhy, nWhy, "no installed font matches the face name");
    return bFound;
}

bool SetSize(FT_Face pFace, LONG lfHeight)
{
    // A positive height is the cell (ascent plus descent), a negative one the
    // em; 0 asks for the platform's ordinary size.
    FT_Size_RequestRec request{};
    request.type = lfHeight > 0 ? FT_SIZE_REQUEST_TYPE_CELL : FT_SIZE_REQUEST_TYPE_NOMINAL;
    long iPixels = lfHeight > 0 ? lfHeight : (lfHeight < 0 ? -static_cast<long>(lfHeight) : 12);
    if (iPixels > 1024)
        return false;
    request.height = iPixels * 64;
    return FT_Request_Size(pFace, &request) == 0;
}

} // namespace

namespace platform::device::native
{

bool OpenFace(const LOGFONTA& font, FontFace* pFace, char* szWhy, std::size_t nWhy)
{
    if (g_pFreeType == nullptr && FT_Init_FreeType(&g_pFreeType) != 0)
    {
        g_pFreeType = nullptr;
        std::snprintf(szWhy, nWhy, "FreeType cannot be set up");
        return false;
    }
    char szFile[4096];
    int iIndex = 0;
    if (!MatchFile(font, szFile, sizeof szFile, &iIndex, szWhy, nWhy))
        return false;
    FT_Face pFtFace = nullptr;
    const FT_Error iError = FT_New_Face(g_pFreeType, szFile, iIndex, &pFtFace);
    if (iError != 0)
    {
        std::snprintf(szWhy, nWhy, "the face %s cannot be opened (FreeType error %d)", szFile,
                      iError);
        return false;
    }
    if (!SetSize(pFtFace, font.lfHeight))
    {
        FT_Done_Face(pFtFace);
        std::snprintf(szWhy, nWhy, "the face %s cannot be set to that height", szFile);
        return false;
    }
    pFace->pNative = pFtFace;
    const FT_Size_Metrics& metrics = pFtFace->size->metrics;
    pFace->iAscent = static_cast<int>((metrics.ascender + 32) >> 6);
    // FreeType rounds the ascent up and the descent down, which can make a
    // requested 16-pixel cell 17 tall; the platform's lines are the cell.
    pFace->iLineHeight = font.lfHeight > 0
                             ? static_cast<int>(font.lfHeight)
                             : static_cast<int>((metrics.ascender - metrics.descender + 32) >> 6);
    return true;
}

bool RenderGlyph(FontFace& face, int c, GlyphImage* pImage)
{
    FT_Face pFtFace = static_cast<FT_Face>(face.pNative);
    if (FT_Load_Char(pFtFace, static_cast<FT_ULong>(c), FT_LOAD_RENDER | FT_LOAD_TARGET_NORMAL) !=
        0)
        return false;
    const FT_GlyphSlot pSlot = pFtFace->glyph;
    const FT_Bitmap& bitmap = pSlot->bitmap;
    pImage->pRows = bitmap.pixel_mode == FT_PIXEL_MODE_GRAY ? bitmap.buffer : nullptr;
    pImage->iPitch = bitmap.pitch;
    pImage->iWidth = static_cast<int>(bitmap.width);
    pImage->iHeight = static_cast<int>(bitmap.rows);
    pImage->iLeft = pSlot->bitmap_left;
    pImage->iTop = pSlot->bitmap_top;
    pImage->iAdvance = static_cast<int>((pSlot->advance.x + 32) >> 6);
    return true;
}

} // namespace platform::device::native
