// The text path: one coverage atlas per face, and the glyph quads of every
// text drawn gathered into one batch, each quad with its own colour. The batch
// is drawn by the next call that must see it (a scene draw, a clear, a read or
// the present), so the frame's two texts are one upload and one draw.

#include <cstdio>

#include "platform/gl/GlContext.h"
#include "platform/gl/GlNative.h"

namespace platform::gl
{
namespace
{

// One flag for the whole process, not one for each device; nothing here clears it, so only the
// first drop is reported.
std::atomic<bool> g_bDropReported{false};

} // namespace

void ReportDroppedGlyphs(int iDropped, const char* szWhy)
{
    // The exchange sets the flag and returns its old value in one step, so of two threads dropping
    // glyphs at once only one prints.
    if (!g_bDropReported.exchange(true))
        std::fprintf(stderr, "ID3DXFont::DrawTextA: %d glyphs dropped: %s\n", iDropped, szWhy);
}

// Run once per context, with the context current. False means the program did not link, and no
// vertex array or buffer has been made by then.
bool CreateTextPath(GlContext* pGl)
{
    TextBatch& text = pGl->text;
    text.uProgram = LinkProgram(kTextVertexSource, kTextFragmentSource);
    if (text.uProgram == 0)
        return false;
    // Through the cache: the scene's first program is bound and recorded.
    ApplyProgram(pGl, text.uProgram);
    // glUniform calls write to the program in use, so this must follow ApplyProgram. The atlas is
    // sampled from texture unit 0.
    glUniform1i(glGetUniformLocation(text.uProgram, "uAtlas"), 0);
    SizeTextPath(pGl);

    text.uVao = Generate(glGenVertexArrays);
    text.uBuffer = Generate(glGenBuffers);
    glBindVertexArray(text.uVao);
    glBindBuffer(GL_ARRAY_BUFFER, text.uBuffer);
    // Room for a full batch is allocated once; FlushText then rewrites only the front part it
    // needs.
    glBufferData(GL_ARRAY_BUFFER, sizeof text.aVertices, nullptr, GL_DYNAMIC_DRAW);
    glEnableVertexAttribArray(kPosition);
    // Each pointer call records the buffer bound at that moment in the vertex array, so both are
    // bound first. Position, texture coordinate and colour start at floats 0, 2 and 4 of a vertex.
    glVertexAttribPointer(kPosition, 2, GL_FLOAT, GL_FALSE, sizeof(TextVertex), nullptr);
    glEnableVertexAttribArray(kTexCoord);
    glVertexAttribPointer(kTexCoord, 2, GL_FLOAT, GL_FALSE, sizeof(TextVertex),
                          reinterpret_cast<const void*>(2 * sizeof(float)));
    glEnableVertexAttribArray(kColour);
    glVertexAttribPointer(kColour, 4, GL_FLOAT, GL_FALSE, sizeof(TextVertex),
                          reinterpret_cast<const void*>(4 * sizeof(float)));
    glBindVertexArray(0);
    return true;
}

void SizeTextPath(GlContext* pGl)
{
    TextBatch& text = pGl->text;
    ApplyProgram(pGl, text.uProgram);
    // The vertex shader adds (-1, 1) after this scale, which puts pixel (0, 0) at the top left. At
    // 640 by 480, pixel (320, 120) gives 320 * 2/640 - 1 = 0 and 120 * -2/480 + 1 = 0.5. The size
    // must be stored in the context before the call, as ResizeBackBuffer does.
    glUniform2f(glGetUniformLocation(text.uProgram, "uPixelToClip"),
                2.0f / static_cast<float>(pGl->iWidth), -2.0f / static_cast<float>(pGl->iHeight));
}

void DestroyTextPath(GlContext* pGl)
{
    TextBatch& text = pGl->text;
    // The atlases are the first context's, whose peer goes first.
    for (int i = 0; i < text.iAtlases; ++i)
        glDeleteTextures(1, &text.aAtlases[i].uTexture);
    glDeleteBuffers(1, &text.uBuffer);
    glDeleteVertexArrays(1, &text.uVao);
    glDeleteProgram(text.uProgram);
}

// Quads in the order they came, so overlapping glyphs blend as they would one
// text after another.
void FlushText(GlContext* pGl)
{
    TextBatch& text = pGl->text;
    if (text.iQuads == 0)
        return;
    const int iVertices = 6 * text.iQuads;
    text.iQuads = 0;
    native::MakeCurrent(pGl);
    ApplyProgram(pGl, text.uProgram);
    ApplyVao(pGl, text.uVao);
    glBindBuffer(GL_ARRAY_BUFFER, text.uBuffer);
    glBufferSubData(GL_ARRAY_BUFFER, 0, static_cast<GLsizeiptr>(sizeof(TextVertex)) * iVertices,
                    text.aVertices);
    ApplyTexture(pGl, text.pAtlas->uTexture);
    // Text goes over the scene whatever state the scene left.
    ApplyCapability(pGl->applied.iDepthTest, GL_DEPTH_TEST, false);
    ApplyCapability(pGl->applied.iBlend, GL_BLEND, true);
    ApplyPolygonMode(pGl, api::kFillMode);
    ApplyCull(pGl, 0);
    glDrawArrays(GL_TRIANGLES, 0, iVertices);
}

// One list of atlases for a device, its first context's: the program's
// thread looks in it, and either context's frame may draw with one.
GlFontAtlas* FindAtlas(GlContext* pGl, const void* pFace)
{
    TextBatch& text = pGl->pFirst->text;
    for (int i = 0; i < text.iAtlases; ++i)
        if (text.aAtlases[i].pFace == pFace)
            return &text.aAtlases[i];
    return nullptr;
}

GlFontAtlas* AtlasFor(GlContext* pGl, const void* pFace, const BYTE* pCoverage, int iWidth,
                      int iHeight)
{
    if (GlFontAtlas* pAtlas = FindAtlas(pGl, pFace))
        return pAtlas;
    TextBatch& text = pGl->pFirst->text;
    if (text.iAtlases == kMaxAtlases)
    {
        std::fprintf(stderr,
                     "D3DXCreateFontIndirect: no font made: a device holds at most %d faces\n",
                     kMaxAtlases);
        return nullptr;
    }
    native::MakeCurrent(pGl);
    GlFontAtlas& atlas = text.aAtlases[text.iAtlases];
    atlas.pFace = pFace;
    atlas.iWidth = iWidth;
    atlas.iHeight = iHeight;
    atlas.uTexture = Generate(glGenTextures);
    glBindTexture(GL_TEXTURE_2D, atlas.uTexture);
    pGl->applied.uTexture = atlas.uTexture;
    glTexImage2D(GL_TEXTURE_2D, 0, GL_R8, iWidth, iHeight, 0, GL_RED, GL_UNSIGNED_BYTE, pCoverage);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    FinishForPeer(pGl);
    ++text.iAtlases;
    return &atlas;
}

void DrawText(GlContext* pGl, GlFontAtlas* pAtlas, const TextQuad* pQuads, int iCount,
              D3DCOLOR dwColour)
{
    if (iCount <= 0)
        return;
    if (iCount > kMaxTextQuads)
    {
        ReportDroppedGlyphs(iCount - kMaxTextQuads, "more than one text batch holds");
        // The first glyphs are kept and the tail is dropped.
        iCount = kMaxTextQuads;
    }
    TextBatch& text = pGl->text;
    // One batch samples one atlas and holds at most kMaxTextQuads.
    if (text.iQuads > 0 && (text.pAtlas != pAtlas || text.iQuads + iCount > kMaxTextQuads))
        FlushText(pGl);
    // Set after the flush, which must still sample the atlas of the earlier quads.
    text.pAtlas = pAtlas;
    const float r = static_cast<float>((dwColour >> 16) & 0xFF) / 255.0f;
    const float g = static_cast<float>((dwColour >> 8) & 0xFF) / 255.0f;
    const float b = static_cast<float>(dwColour & 0xFF) / 255.0f;
    const float a = static_cast<float>(dwColour >> 24) / 255.0f;
    TextVertex* pOut = text.aVertices + 6 * text.iQuads;
    for (int i = 0; i < iCount; ++i)
    {
        const TextQuad& q = pQuads[i];
        // Corners 0 and 1 share y0, 2 and 3 share y1. The triangles 0-1-2 and 2-1-3 meet along the
        // diagonal; their winding does not matter, as FlushText turns culling off.
        TextVertex aCorners[4] = {{q.x0, q.y0, q.u0, q.v0, r, g, b, a},
                                  {q.x1, q.y0, q.u1, q.v0, r, g, b, a},
                                  {q.x0, q.y1, q.u0, q.v1, r, g, b, a},
                                  {q.x1, q.y1, q.u1, q.v1, r, g, b, a}};
        *pOut++ = aCorners[0];
        *pOut++ = aCorners[1];
        *pOut++ = aCorners[2];
        *pOut++ = aCorners[2];
        *pOut++ = aCorners[1];
        *pOut++ = aCorners[3];
    }
    text.iQuads += iCount;
    // With the cache bypassed each text is drawn alone, so batching can be compared as well.
    if (CacheBypassed())
        FlushText(pGl);
}

} // namespace platform::gl
