// The font service over fontconfig and FreeType. The frame-rate text creates
// and releases a font every frame, so everything costly is kept behind the
// objects handed out: a face is matched, opened and rasterised into a coverage
// atlas once per description, each device uploads that atlas once, and font
// objects come back from a free list. After the first frame a font costs no
// file access, no rasterisation, no GL object and no heap allocation; nor does
// one that could not be made, whose description is remembered with its
// failure, told once on stderr.

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include <cstdio>
#include <cstring>
#include <new>
#include <strings.h>
#include <vector>

#include "platform/RenderQueue.h"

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
    FT_Face pFace = nullptr; // null: this description could not be made
    int iAscent = 0;
    int iLineHeight = 0;
    Glyph aGlyphs[256];
    int iAtlasWidth = 0;
    int iAtlasHeight = 0;
    std::vector<BYTE> coverage;
};

namespace
{

constexpr int kMaxFaces = 16;
constexpr int kAtlasWidth = 512;
constexpr int kAtlasMaxHeight = 4096;
constexpr int kMaxQuads = 2048;

FT_Library g_pFreeType = nullptr;
FontFace* g_apFaces[kMaxFaces];
int g_iFaces = 0;
bool g_bCapTold = false;
ID3DXFont* g_pFreeFonts = nullptr;
gl::TextQuad g_aQuads[kMaxQuads];

bool SameDescription(const LOGFONTA& a, const LOGFONTA& b)
{
    return a.lfHeight == b.lfHeight && a.lfWidth == b.lfWidth && a.lfWeight == b.lfWeight &&
           a.lfItalic == b.lfItalic && a.lfQuality == b.lfQuality &&
           strncasecmp(a.lfFaceName, b.lfFaceName, LF_FACESIZE) == 0;
}

// The face name, which need not end in a NUL within its array.
void FaceNameOf(const LOGFONTA& font, char (&szFamily)[LF_FACESIZE + 1])
{
    std::memset(szFamily, 0, sizeof szFamily);
    std::memcpy(szFamily, font.lfFaceName, LF_FACESIZE);
}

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
    char szFamily[LF_FACESIZE + 1];
    FaceNameOf(font, szFamily);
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

void Rasterise(FontFace& face)
{
    int iPenX = 1, iShelfY = 1, iShelfHeight = 0;
    face.coverage.assign(static_cast<std::size_t>(kAtlasWidth) * 64, 0);
    int iRows = 64;
    for (int c = 32; c < 256; ++c)
    {
        // 127..159 are no printable Latin-1 characters.
        if (c >= 127 && c < 160)
            continue;
        if (FT_Load_Char(face.pFace, static_cast<FT_ULong>(c),
                         FT_LOAD_RENDER | FT_LOAD_TARGET_NORMAL) != 0)
            continue;
        FT_GlyphSlot pSlot = face.pFace->glyph;
        const FT_Bitmap& bitmap = pSlot->bitmap;
        Glyph& glyph = face.aGlyphs[c];
        int iWidth = static_cast<int>(bitmap.width);
        int iHeight = static_cast<int>(bitmap.rows);
        if (iWidth + 2 > kAtlasWidth)
            continue;
        if (iPenX + iWidth + 1 > kAtlasWidth)
        {
            iPenX = 1;
            iShelfY += iShelfHeight + 1;
            iShelfHeight = 0;
        }
        if (iShelfY + iHeight + 1 > kAtlasMaxHeight)
            break;
        while (iShelfY + iHeight + 1 > iRows)
            iRows *= 2;
        face.coverage.resize(
            static_cast<std::size_t>(kAtlasWidth) * static_cast<std::size_t>(iRows), 0);
        if (bitmap.pixel_mode == FT_PIXEL_MODE_GRAY)
            for (int y = 0; y < iHeight; ++y)
                std::memcpy(
                    &face.coverage[static_cast<std::size_t>((iShelfY + y) * kAtlasWidth + iPenX)],
                    bitmap.buffer + y * bitmap.pitch, static_cast<std::size_t>(iWidth));
        glyph.bPresent = true;
        glyph.x = iPenX;
        glyph.y = iShelfY;
        glyph.iWidth = iWidth;
        glyph.iHeight = iHeight;
        glyph.iLeft = pSlot->bitmap_left;
        glyph.iTop = pSlot->bitmap_top;
        glyph.iAdvance = static_cast<int>((pSlot->advance.x + 32) >> 6);
        iPenX += iWidth + 1;
        if (iHeight > iShelfHeight)
            iShelfHeight = iHeight;
    }
    face.iAtlasWidth = kAtlasWidth;
    face.iAtlasHeight = iRows;
}

// Opens, sizes and rasterises the face for face.key; false (face.pFace null,
// the reason in szWhy) when it cannot be made.
bool OpenFace(FontFace& face, char* szWhy, std::size_t nWhy)
{
    const LOGFONTA& font = face.key;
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
    const FT_Error iError = FT_New_Face(g_pFreeType, szFile, iIndex, &face.pFace);
    if (iError != 0)
    {
        face.pFace = nullptr;
        std::snprintf(szWhy, nWhy, "the face %s cannot be opened (FreeType error %d)", szFile,
                      iError);
        return false;
    }
    if (!SetSize(face.pFace, font.lfHeight))
    {
        FT_Done_Face(face.pFace);
        face.pFace = nullptr;
        std::snprintf(szWhy, nWhy, "the face %s cannot be set to that height", szFile);
        return false;
    }
    const FT_Size_Metrics& metrics = face.pFace->size->metrics;
    face.iAscent = static_cast<int>((metrics.ascender + 32) >> 6);
    // FreeType rounds the ascent up and the descent down, which can make a
    // requested 16-pixel cell 17 tall; the platform's lines are the cell.
    face.iLineHeight = font.lfHeight > 0
                           ? static_cast<int>(font.lfHeight)
                           : static_cast<int>((metrics.ascender - metrics.descender + 32) >> 6);
    Rasterise(face);
    return true;
}

void TellFontFailure(const LOGFONTA& font, const char* szWhy)
{
    char szFamily[LF_FACESIZE + 1];
    FaceNameOf(font, szFamily);
    std::fprintf(stderr, "D3DXCreateFontIndirect: font \"%s\", height %ld: %s\n", szFamily,
                 static_cast<long>(font.lfHeight), szWhy);
}

// The face for a description, made on first use; null, or a face whose pFace
// is null, when it cannot be made. A failure is told when it first happens;
// asked again, the remembered face answers without touching a file.
FontFace* FaceFor(const LOGFONTA& font)
{
    for (int i = 0; i < g_iFaces; ++i)
        if (SameDescription(g_apFaces[i]->key, font))
            return g_apFaces[i];
    if (g_iFaces == kMaxFaces)
    {
        if (!g_bCapTold)
        {
            char szWhy[96];
            std::snprintf(szWhy, sizeof szWhy,
                          "more than %d font descriptions in use; no further one is made",
                          kMaxFaces);
            TellFontFailure(font, szWhy);
            g_bCapTold = true;
        }
        return nullptr;
    }
    FontFace* pFace = new (std::nothrow) FontFace();
    if (pFace == nullptr)
    {
        TellFontFailure(font, "out of memory");
        return nullptr;
    }
    pFace->key = font;
    char szWhy[4200];
    if (!OpenFace(*pFace, szWhy, sizeof szWhy))
        TellFontFailure(font, szWhy);
    g_apFaces[g_iFaces++] = pFace;
    return pFace;
}

ID3DXFont* TakeFontObject()
{
    if (g_pFreeFonts != nullptr)
    {
        ID3DXFont* pFont = g_pFreeFonts;
        g_pFreeFonts = pFont->pState->pNextFree;
        *pFont->pState = ID3DXFont::State{};
        return pFont;
    }
    ID3DXFont* pFont = new (std::nothrow) ID3DXFont();
    if (pFont == nullptr)
        return nullptr;
    pFont->pState = new (std::nothrow) ID3DXFont::State();
    if (pFont->pState == nullptr)
    {
        delete pFont;
        return nullptr;
    }
    return pFont;
}

// Clips the span p0..p1 (texture t0..t1 along it) to lo..hi.
void ClipSpan(float& p0, float& p1, float& t0, float& t1, float fLo, float fHi)
{
    float fPerPixel = (t1 - t0) / (p1 - p0);
    if (p0 < fLo)
    {
        t0 += (fLo - p0) * fPerPixel;
        p0 = fLo;
    }
    if (p1 > fHi)
    {
        t1 -= (p1 - fHi) * fPerPixel;
        p1 = fHi;
    }
}

// Clips one glyph's quad to the rectangle; false when nothing is left.
bool ClipQuad(gl::TextQuad& q, const RECT& rect)
{
    float fLeft = static_cast<float>(rect.left), fRight = static_cast<float>(rect.right);
    float fTop = static_cast<float>(rect.top), fBottom = static_cast<float>(rect.bottom);
    if (q.x1 <= fLeft || q.x0 >= fRight || q.y1 <= fTop || q.y0 >= fBottom)
        return false;
    ClipSpan(q.x0, q.x1, q.u0, q.u1, fLeft, fRight);
    ClipSpan(q.y0, q.y1, q.v0, q.v1, fTop, fBottom);
    return true;
}

} // namespace

HRESULT D3DXCreateFontIndirect(IDirect3DDevice8* pDevice, const LOGFONTA* pLogFont,
                               ID3DXFont** ppFont)
{
    if (ppFont == nullptr)
        return D3DERR_INVALIDCALL;
    *ppFont = nullptr;
    if (pDevice == nullptr || pLogFont == nullptr)
        return D3DERR_INVALIDCALL;
    FontFace* pFace = FaceFor(*pLogFont);
    if (pFace == nullptr || pFace->pFace == nullptr)
        return E_FAIL;
    GlFontAtlas* pAtlas = nullptr;
    if (RenderQueue* pQueue = QueueOf(pDevice))
    {
        pAtlas = queue::AtlasFor(pQueue, pFace, pFace->coverage.data(), pFace->iAtlasWidth,
                                 pFace->iAtlasHeight);
        if (pAtlas == nullptr)
            return E_FAIL;
    }
    ID3DXFont* pFont = TakeFontObject();
    if (pFont == nullptr)
        return E_OUTOFMEMORY;
    pFont->pState->pDevice = pDevice;
    pFont->pState->pFace = pFace;
    pFont->pState->pAtlas = pAtlas;
    pDevice->AddRef();
    platform::CountObjectCreated();
    *ppFont = pFont;
    return S_OK;
}

ULONG ID3DXFont::AddRef()
{
    return ++pState->iRefs;
}

ULONG ID3DXFont::Release()
{
    if (--pState->iRefs != 0)
        return pState->iRefs;
    IDirect3DDevice8* pDevice = pState->pDevice;
    pState->pDevice = nullptr;
    pState->pNextFree = g_pFreeFonts;
    g_pFreeFonts = this;
    platform::CountObjectDestroyed();
    pDevice->Release();
    return 0;
}

INT ID3DXFont::DrawTextA(LPCSTR szString, INT iCount, RECT* pRect, DWORD /*dwFormat*/,
                         D3DCOLOR dwColour)
{
    if (szString == nullptr || pRect == nullptr)
        return 0;
    const FontFace& face = *pState->pFace;
    std::size_t nLength = iCount < 0 ? std::strlen(szString) : static_cast<std::size_t>(iCount);
    if (nLength == 0)
        return 0;
    float fAtlasWidth = static_cast<float>(face.iAtlasWidth);
    float fAtlasHeight = static_cast<float>(face.iAtlasHeight);
    int iPenX = pRect->left;
    int iLineTop = pRect->top;
    int iLines = 1;
    int iQuads = 0;
    int iDropped = 0;
    for (std::size_t i = 0; i < nLength; ++i)
    {
        unsigned char c = static_cast<unsigned char>(szString[i]);
        if (c == '\r' || c == '\n')
        {
            // CR, LF and CR LF each end one line.
            if (c == '\r' && i + 1 < nLength && szString[i + 1] == '\n')
                ++i;
            iPenX = pRect->left;
            iLineTop += face.iLineHeight;
            ++iLines;
            continue;
        }
        const Glyph& glyph = face.aGlyphs[c];
        if (!glyph.bPresent)
            continue;
        if (glyph.iWidth > 0 && glyph.iHeight > 0)
        {
            // Past the last slot the quad is still made, to tell a glyph the
            // rectangle clips from one dropped for want of room.
            gl::TextQuad qSpare;
            gl::TextQuad& q = iQuads < kMaxQuads ? g_aQuads[iQuads] : qSpare;
            q.x0 = static_cast<float>(iPenX + glyph.iLeft);
            q.y0 = static_cast<float>(iLineTop + face.iAscent - glyph.iTop);
            q.x1 = q.x0 + static_cast<float>(glyph.iWidth);
            q.y1 = q.y0 + static_cast<float>(glyph.iHeight);
            q.u0 = static_cast<float>(glyph.x) / fAtlasWidth;
            q.v0 = static_cast<float>(glyph.y) / fAtlasHeight;
            q.u1 = static_cast<float>(glyph.x + glyph.iWidth) / fAtlasWidth;
            q.v1 = static_cast<float>(glyph.y + glyph.iHeight) / fAtlasHeight;
            if (ClipQuad(q, *pRect))
            {
                if (iQuads < kMaxQuads)
                    ++iQuads;
                else
                    ++iDropped;
            }
        }
        iPenX += glyph.iAdvance;
    }
    if (iDropped > 0)
        gl::ReportDroppedGlyphs(iDropped, "more than one text draw holds");
    if (pState->pAtlas != nullptr)
        queue::DrawText(QueueOf(pState->pDevice), pState->pAtlas, g_aQuads, iQuads, dwColour);
    return iLines * face.iLineHeight;
}
