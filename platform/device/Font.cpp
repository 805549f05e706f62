// The font service, whichever rasteriser serves it. The frame-rate text creates
// and releases a font every frame, so everything costly is kept behind the
// objects handed out: a face is matched, opened and rasterised into a coverage
// atlas once per description, each device uploads that atlas once, and font
// objects come back from a free list. After the first frame a font costs no
// file access, no rasterisation, no GL object and no heap allocation; nor does
// one that could not be made, whose description is remembered with its
// failure, told once on stderr.

#include <cstdio>
#include <cstring>
#include <new>
#include <strings.h>

#include "platform/device/DeviceNative.h"
#include "platform/device/Objects.h"
#include "platform/render/RenderQueue.h"

// The device layer's half of the program's API: the layer's own names, and the
// layers it calls by theirs.
using namespace platform;
using namespace platform::device;

namespace
{

constexpr int kMaxFaces = 16;
constexpr int kAtlasWidth = 512;
constexpr int kAtlasMaxHeight = 4096;

FontFace* g_apFaces[kMaxFaces];
int g_iFaces = 0;
bool g_bCapTold = false;
ID3DXFont* g_pFreeFonts = nullptr;
gl::TextQuad g_aQuads[gl::kMaxTextQuads];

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
        native::GlyphImage bitmap;
        if (!native::RenderGlyph(face, c, &bitmap))
            continue;
        Glyph& glyph = face.aGlyphs[c];
        int iWidth = bitmap.iWidth;
        int iHeight = bitmap.iHeight;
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
        if (bitmap.pRows != nullptr)
            for (int y = 0; y < iHeight; ++y)
                std::memcpy(
                    &face.coverage[static_cast<std::size_t>((iShelfY + y) * kAtlasWidth + iPenX)],
                    bitmap.pRows + y * bitmap.iPitch, static_cast<std::size_t>(iWidth));
        glyph.bPresent = true;
        glyph.x = iPenX;
        glyph.y = iShelfY;
        glyph.iWidth = iWidth;
        glyph.iHeight = iHeight;
        glyph.iLeft = bitmap.iLeft;
        glyph.iTop = bitmap.iTop;
        glyph.iAdvance = bitmap.iAdvance;
        iPenX += iWidth + 1;
        if (iHeight > iShelfHeight)
            iShelfHeight = iHeight;
    }
    face.iAtlasWidth = kAtlasWidth;
    face.iAtlasHeight = iRows;
}

void TellFontFailure(const LOGFONTA& font, const char* szWhy)
{
    char szFamily[LF_FACESIZE + 1];
    FaceNameOf(font, szFamily);
    std::fprintf(stderr, "D3DXCreateFontIndirect: font \"%s\", height %ld: %s\n", szFamily,
                 static_cast<long>(font.lfHeight), szWhy);
}

// The face for a description, made on first use; null, or a face whose
// pNative is null, when it cannot be made. A failure is told when it first
// happens; asked again, the remembered face answers without touching a file.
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
    if (native::OpenFace(font, pFace, szWhy, sizeof szWhy))
        Rasterise(*pFace);
    else
    {
        pFace->pNative = nullptr;
        TellFontFailure(font, szWhy);
    }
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
    if (pFace == nullptr || pFace->pNative == nullptr)
        return E_FAIL;
    gl::GlFontAtlas* pAtlas = nullptr;
    if (render::RenderQueue* pQueue = QueueOf(pDevice))
    {
        pAtlas = render::AtlasFor(pQueue, pFace, pFace->coverage.data(), pFace->iAtlasWidth,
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
    CountObjectCreated();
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
    CountObjectDestroyed();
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
            gl::TextQuad& q = iQuads < gl::kMaxTextQuads ? g_aQuads[iQuads] : qSpare;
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
                if (iQuads < gl::kMaxTextQuads)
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
        render::DrawText(QueueOf(pState->pDevice), pState->pAtlas, g_aQuads, iQuads, dwColour);
    return iLines * face.iLineHeight;
}
