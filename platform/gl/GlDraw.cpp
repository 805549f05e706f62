// The scene's GL calls: clears, draws with the device's states, the present
// into the window, the back buffer's target, buffers and textures, and the
// read-back of the frame.

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "platform/gl/FrameRect.h"
#include "platform/gl/GlContext.h"
#include "platform/gl/GlNative.h"
#include "platform/gl/VertexFormat.h"

namespace platform::gl
{
namespace
{

void ApplyAttributes(GlContext* pGl, const DrawCall& call)
{
    AppliedState& applied = pGl->applied;
    GLuint uBuffer = NameOf(pGl, call.uVertexBuffer);
    // Where draws cannot start at a base vertex, the attributes start there.
    const UINT iBase = api::kBaseVertexDraws ? 0 : call.iBaseVertex;
    if (!Sends(applied.uAttribBuffer == uBuffer && applied.dwAttribFVF == call.dwFVF &&
               applied.iAttribStride == call.iStride && applied.iAttribBase == iBase))
        return;
    applied.uAttribBuffer = uBuffer;
    applied.dwAttribFVF = call.dwFVF;
    applied.iAttribStride = call.iStride;
    applied.iAttribBase = iBase;
    FvfLayout layout;
    DecodeFvf(call.dwFVF, &layout);
    GLsizei iStride = static_cast<GLsizei>(call.iStride);
    const std::uintptr_t iStart = static_cast<std::uintptr_t>(iBase) * call.iStride;
    auto At = [iStart](int iOffset) {
        return reinterpret_cast<const void*>(iStart + static_cast<std::uintptr_t>(iOffset));
    };
    glBindBuffer(GL_ARRAY_BUFFER, uBuffer);
    glEnableVertexAttribArray(kPosition);
    glVertexAttribPointer(kPosition, 3, GL_FLOAT, GL_FALSE, iStride, At(0));
    if (layout.iDiffuse >= 0)
    {
        glEnableVertexAttribArray(kColour);
        glVertexAttribPointer(kColour, api::kColourComponents, GL_UNSIGNED_BYTE, GL_TRUE, iStride,
                              At(layout.iDiffuse));
    }
    else
    {
        // A format without a colour is white.
        glDisableVertexAttribArray(kColour);
        glVertexAttrib4f(kColour, 1.0f, 1.0f, 1.0f, 1.0f);
    }
    if (layout.iTexCoord >= 0)
    {
        glEnableVertexAttribArray(kTexCoord);
        glVertexAttribPointer(kTexCoord, 2, GL_FLOAT, GL_FALSE, iStride, At(layout.iTexCoord));
    }
    else
    {
        glDisableVertexAttribArray(kTexCoord);
        glVertexAttrib4f(kTexCoord, 0.0f, 0.0f, 0.0f, 1.0f);
    }
}

void ApplyUniforms(SceneProgram& program, const DrawCall& call)
{
    const Matrix4& matAll = call.matWorldViewProjection;
    if (Sends(program.bMatrixSet &&
              std::memcmp(&program.matWorldViewProjection, &matAll, sizeof matAll) == 0))
    {
        program.bMatrixSet = true;
        program.matWorldViewProjection = matAll;
        // Row vectors times W·V·P; GL reads the row-major array as the
        // transpose, which is the same product for column vectors.
        glUniformMatrix4fv(program.iWorldViewProjectionAt, 1, GL_FALSE, matAll.m);
    }
    if (Differs(program.iLighting, call.states.dwLighting != FALSE ? 1 : 0))
        glUniform1i(program.iLightingAt, program.iLighting);
}

int CullFaceOf(DWORD dwCullMode)
{
    // GL's front faces wind counter-clockwise as seen, so the device's
    // counter-clockwise culling drops GL's front faces.
    if (dwCullMode == D3DCULL_CCW)
        return GL_FRONT;
    if (dwCullMode == D3DCULL_CW)
        return GL_BACK;
    return 0;
}

// D3DFILL_POINT, which the program never sets and so D3D8.h does not name.
constexpr DWORD kFillPoint = 1;

int PolygonModeOf(DWORD dwFillMode)
{
    if (dwFillMode == D3DFILL_WIREFRAME)
        return static_cast<int>(api::kLineMode);
    if (dwFillMode == kFillPoint)
        return static_cast<int>(api::kPointMode);
    return static_cast<int>(api::kFillMode);
}

// Our own target into a window of iWidth × iHeight: the frame whole and
// centred, black around it, each pixel repeated where the size is a whole
// multiple of the frame's and filtered elsewhere. At the frame's own size
// this is a copy, pixel for pixel.
void ShowTarget(GlContext* pGl, int iWidth, int iHeight)
{
    const FrameRect rect = FitFrame(pGl->iWidth, pGl->iHeight, iWidth, iHeight);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
    if (rect.iWidth != iWidth || rect.iHeight != iHeight)
    {
        // Every frame: after a swap the window's back buffer holds nothing
        // we can count on. Clear sets its own colour before each use.
        glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT);
    }
    glBindFramebuffer(GL_READ_FRAMEBUFFER, pGl->uTarget);
    // GL counts the window's rows up from the bottom.
    const int y0 = iHeight - rect.y - rect.iHeight;
    glBlitFramebuffer(0, 0, pGl->iWidth, pGl->iHeight, rect.x, y0, rect.x + rect.iWidth,
                      y0 + rect.iHeight, GL_COLOR_BUFFER_BIT,
                      rect.iWhole != 0 ? GL_NEAREST : GL_LINEAR);
}

} // namespace

void Clear(GlContext* pGl, DWORD dwCount, const D3DRECT* pRects, DWORD dwFlags, D3DCOLOR dwColour,
           float fZ)
{
    FlushText(pGl);
    native::MakeCurrent(pGl);
    GLbitfield uMask = 0;
    if (dwFlags & D3DCLEAR_TARGET)
        uMask |= GL_COLOR_BUFFER_BIT;
    if (dwFlags & D3DCLEAR_ZBUFFER)
        uMask |= GL_DEPTH_BUFFER_BIT;
    if (uMask == 0)
        return;
    glClearColor(static_cast<float>((dwColour >> 16) & 0xFF) / 255.0f,
                 static_cast<float>((dwColour >> 8) & 0xFF) / 255.0f,
                 static_cast<float>(dwColour & 0xFF) / 255.0f,
                 static_cast<float>(dwColour >> 24) / 255.0f);
    api::ClearDepth(fZ);
    if (dwCount == 0)
    {
        glClear(uMask);
        return;
    }
    glEnable(GL_SCISSOR_TEST);
    for (DWORD i = 0; i < dwCount; ++i)
    {
        const D3DRECT& rect = pRects[i];
        if (rect.x2 <= rect.x1 || rect.y2 <= rect.y1)
            continue;
        // The device's rows run down from the top; GL's run up.
        glScissor(rect.x1, pGl->iHeight - rect.y2, rect.x2 - rect.x1, rect.y2 - rect.y1);
        glClear(uMask);
    }
    glDisable(GL_SCISSOR_TEST);
}

void SizeTarget(GlContext* pGl)
{
    glBindRenderbuffer(GL_RENDERBUFFER, pGl->uColour);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, pGl->iWidth, pGl->iHeight);
    glBindRenderbuffer(GL_RENDERBUFFER, pGl->uDepth);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT16, pGl->iWidth, pGl->iHeight);
}

void ChooseTarget(GlContext* pGl, int iWindowWidth, int iWindowHeight)
{
    const bool bDirect = pGl->bShows && pGl->bWindowServes && iWindowWidth == pGl->iWidth &&
                         iWindowHeight == pGl->iHeight;
    pGl->uTarget = bDirect ? 0 : pGl->uFramebuffer;
    glBindFramebuffer(GL_FRAMEBUFFER, pGl->uTarget);
}

void Present(GlContext* pGl, int iWidth, int iHeight)
{
    FlushText(pGl);
    native::MakeCurrent(pGl);
    if (!pGl->bShows)
    {
        // Nobody sees the offscreen backend's window: the frame stays in our
        // own target, and the flush ends its rasterising pass.
        glFlush();
    }
    else
    {
        if (pGl->uTarget != 0)
            ShowTarget(pGl, iWidth, iHeight);
        native::SwapBuffers(pGl);
    }
    ChooseTarget(pGl, iWidth, iHeight);
    pGl->iDrawsThisFrame = 0;
}

void ResizeBackBuffer(GlContext* pGl, int iWidth, int iHeight)
{
    FlushText(pGl);
    native::MakeCurrent(pGl);
    pGl->iWidth = iWidth;
    pGl->iHeight = iHeight;
    SizeTarget(pGl);
    glViewport(0, 0, iWidth, iHeight);
    SizeTextPath(pGl);
    ChooseTarget(pGl, iWidth, iHeight);
}

void FillBufferName(GlContext* pGl, GLuint uName, const BYTE* pBytes, UINT iLength)
{
    native::MakeCurrent(pGl);
    // A target no vertex array owns, so the scene array's bindings stay.
    glBindBuffer(GL_COPY_WRITE_BUFFER, uName);
    glBufferSubData(GL_COPY_WRITE_BUFFER, 0, iLength, pBytes);
}

void Upload(GlContext* pGl, unsigned uName, const BYTE* pBytes, UINT iLength)
{
    if (!api::kPolygonModes)
        NoteUpload(pGl, uName, pBytes, iLength);
    FillBufferName(pGl, NameOf(pGl, uName), pBytes, iLength);
}

void Draw(GlContext* pGl, const DrawCall& drawn)
{
    DrawCall call = drawn;
    if (!api::kPolygonModes && call.states.dwFillMode == D3DFILL_WIREFRAME)
        AsLineList(pGl, &call);
    FlushText(pGl);
    native::MakeCurrent(pGl);
    SceneProgram* pProgram = SceneProgramFor(pGl, SceneVariant(call.states, call.uTexture != 0));
    if (pProgram == nullptr)
        return;
    ApplyProgram(pGl, pProgram->uProgram);
    ApplyVao(pGl, pGl->uSceneVao);
    ApplyAttributes(pGl, call);
    if (call.bIndexed)
    {
        const GLuint uIndices = NameOf(pGl, call.uIndexBuffer);
        if (Differs(pGl->applied.uElementBuffer, uIndices))
            glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, uIndices);
    }
    ApplyTexture(pGl, call.uTexture);
    ApplyUniforms(*pProgram, call);
    ApplyCapability(pGl->applied.iDepthTest, GL_DEPTH_TEST, call.states.dwZEnable != D3DZB_FALSE);
    ApplyCapability(pGl->applied.iBlend, GL_BLEND, false);
    ApplyPolygonMode(pGl, PolygonModeOf(call.states.dwFillMode));
    ApplyCull(pGl, CullFaceOf(call.states.dwCullMode));

    GLenum eMode = call.eType == D3DPT_TRIANGLESTRIP ? GL_TRIANGLE_STRIP
                   : call.eType == D3DPT_LINELIST    ? GL_LINES
                                                     : GL_TRIANGLES;
    if (call.bIndexed)
        api::DrawElementsBaseVertex(
            eMode, static_cast<GLsizei>(call.iCount),
            reinterpret_cast<const void*>(static_cast<std::uintptr_t>(call.iFirst) * 2u),
            static_cast<GLint>(call.iBaseVertex));
    else
        glDrawArrays(eMode, static_cast<GLint>(call.iFirst), static_cast<GLsizei>(call.iCount));
    // A software driver rasterises nothing until it is flushed, and then works
    // on its own threads. One frame at a time, handing over the frame's first
    // draw lets that start while this thread sets up the rest. With a peer it
    // would not: the rasteriser is busy with the peer's frame then, and the
    // flush would wait for it, holding back this frame's set-up.
    if (pGl->pPeer == nullptr && ++pGl->iDrawsThisFrame == 1)
        glFlush();
}

bool ReadBack(GlContext* pGl, DWORD* pPixels, int nWidth, int nHeight)
{
    if (pPixels == nullptr || nWidth != pGl->iWidth || nHeight != pGl->iHeight)
        return false;
    FlushText(pGl);
    native::MakeCurrent(pGl);
    // What the frame is drawn into. The window's own buffer holds, after a
    // Present, whatever the driver left there.
    glBindFramebuffer(GL_READ_FRAMEBUFFER, pGl->uTarget);
    glReadPixels(0, 0, nWidth, nHeight, api::kReadFormat, GL_UNSIGNED_BYTE, pPixels);
    for (int iTop = 0, iBottom = nHeight - 1; iTop < iBottom; ++iTop, --iBottom)
        for (int x = 0; x < nWidth; ++x)
        {
            DWORD dw = pPixels[iTop * nWidth + x];
            pPixels[iTop * nWidth + x] = pPixels[iBottom * nWidth + x];
            pPixels[iBottom * nWidth + x] = dw;
        }
    if (api::kReadSwapsRedBlue)
        for (int i = 0; i < nWidth * nHeight; ++i)
            pPixels[i] = api::SwapRedBlue(pPixels[i]);
    return true;
}

GLuint MakeBufferName(GlContext* pGl, UINT iLength, bool bIndices)
{
    native::MakeCurrent(pGl);
    GLuint uName = Generate(glGenBuffers);
    // The element binding belongs to the vertex array bound, so a target
    // bound to no vertex array sizes either kind, where the dialect lets the
    // first binding be any; where it does not, an index buffer is sized on
    // the element target of no vertex array of ours.
    GLenum eTarget = GL_COPY_WRITE_BUFFER;
    if (api::kBufferTypedByFirstBinding)
    {
        eTarget = bIndices ? GL_ELEMENT_ARRAY_BUFFER : GL_ARRAY_BUFFER;
        ApplyVao(pGl, 0);
    }
    glBindBuffer(eTarget, uName);
    glBufferData(eTarget, iLength, nullptr, GL_DYNAMIC_DRAW);
    return uName;
}

namespace
{

// Where the copy of uBuffer is in the context's list, sorted by the device's
// name, or would go.
template <typename Copies> auto CopyPlace(Copies& copies, unsigned uBuffer)
{
    return std::lower_bound(copies.begin(), copies.end(), uBuffer,
                            [](const BufferCopy& c, unsigned u) { return c.uBuffer < u; });
}

} // namespace

// Each context's copy of a buffer is written and read by that context alone,
// so no upload of one frame can reach a draw of the other frame in flight,
// whenever a driver reads the vertices.
GLuint NameOf(const GlContext* pGl, unsigned uBuffer)
{
    if (pGl->pPeer == nullptr)
        return uBuffer;
    const auto it = CopyPlace(pGl->copies, uBuffer);
    return it != pGl->copies.end() && it->uBuffer == uBuffer ? it->uName : 0;
}

void KeepCopy(GlContext* pGl, unsigned uBuffer, GLuint uName)
{
    pGl->copies.insert(CopyPlace(pGl->copies, uBuffer), BufferCopy{uBuffer, uName});
}

unsigned CreateBuffer(GlContext* pGl, UINT iLength, bool bIndices)
{
    GLuint uName = MakeBufferName(pGl, iLength, bIndices);
    if (!api::kPolygonModes && bIndices)
        KeepIndexCopy(pGl, uName, iLength);
    if (pGl->pPeer != nullptr)
        KeepCopy(pGl, uName, uName);
    return uName;
}

void AdoptBuffer(GlContext* pGl, unsigned uName, UINT iLength, bool bIndices)
{
    if (pGl->pPeer != nullptr)
        KeepCopy(pGl, uName, MakeBufferName(pGl, iLength, bIndices));
}

void DestroyBuffer(GlContext* pGl, unsigned uName)
{
    if (!api::kPolygonModes)
        ForgetWireframeOf(pGl, uName);
    const GLuint uCopy = NameOf(pGl, uName);
    if (pGl->pPeer != nullptr)
    {
        const auto it = CopyPlace(pGl->copies, uName);
        if (it != pGl->copies.end() && it->uBuffer == uName)
            pGl->copies.erase(it);
    }
    DestroyBufferName(pGl, uCopy);
}

void DestroyBufferName(GlContext* pGl, GLuint uName)
{
    native::MakeCurrent(pGl);
    GLuint uBuffer = uName;
    glDeleteBuffers(1, &uBuffer);
    // A later buffer may reuse the name; the cached layout must not match it.
    if (pGl->applied.uAttribBuffer == uName)
        pGl->applied.uAttribBuffer = kUnset;
    if (pGl->applied.uElementBuffer == uName)
        pGl->applied.uElementBuffer = kUnset;
}

unsigned CreateTexture(GlContext* pGl, const BYTE* pRgba, int iWidth, int iHeight)
{
    native::MakeCurrent(pGl);
    GLuint uName = Generate(glGenTextures);
    glBindTexture(GL_TEXTURE_2D, uName);
    pGl->applied.uTexture = uName;
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, iWidth, iHeight, 0, GL_RGBA, GL_UNSIGNED_BYTE, pRgba);
    // The device's default sampling: point filters, wrapping coordinates.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
    FinishForPeer(pGl);
    return uName;
}

void DestroyTexture(GlContext* pGl, unsigned uName)
{
    native::MakeCurrent(pGl);
    GLuint uTexture = uName;
    glDeleteTextures(1, &uTexture);
    ForgetTexture(pGl, uName);
}

void ForgetTexture(GlContext* pGl, unsigned uName)
{
    if (pGl->applied.uTexture == uName)
        pGl->applied.uTexture = kUnset;
}

void FinishForPeer(GlContext* pGl)
{
    // The peer sees what this context made once it is complete here; it then
    // binds the texture afresh, its cache never having held the new name.
    if (pGl->pPeer != nullptr)
        glFinish();
}

} // namespace platform::gl
