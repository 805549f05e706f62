// The device over OpenGL 3.3 core. The scene draws into a target of our own,
// colour plus a 16-bit depth attachment of the back buffer's size, so depth
// precision is the same under every driver; Present scales it into the
// window. GL state is applied only where it differs from what was last set,
// unless SKERRY_NO_STATE_CACHE=1 (or the seam) makes every draw set it all.
// Text is gathered into one batch, each quad with its own colour, and drawn
// by the next call that must see it: a scene draw, a clear, a read or the
// present. The frame's two texts are then one upload and one draw.
//
// Everything here runs on the thread the context is current on: the device's
// render thread once it exists (GlQueue.cpp).

#include <epoxy/gl.h>
#include <SDL.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "platform/Internal.h"

// One font face's glyph coverage as a single-channel texture. The face pointer is the lookup key
// in FindAtlas, and a slot in use always has its texture made by AtlasFor.
struct GlFontAtlas
{
    const FontFace* pFace = nullptr;
    GLuint uTexture = 0;
    int iWidth = 0;
    int iHeight = 0;
};

namespace
{

constexpr int kMaxAtlases = 16;
// With six vertices of 32 bytes a quad, a full batch is 2048 * 6 * 32 = 393216 bytes, held once in
// the context and once in the GL buffer.
constexpr int kMaxTextQuads = 2048;
// Zero cannot mark an unknown binding, because zero is a real one: nothing bound.
constexpr GLuint kUnset = ~0u;

// Vertex attribute locations shared by both programs' sources.
constexpr GLuint kPosition = 0;
// These numbers must equal the layout(location = n) literals in both vertex shaders; changing one
// side alone feeds attributes to the wrong input.
constexpr GLuint kTexCoord = 1;
constexpr GLuint kColour = 2;

const char* const kSceneVertexSource = R"(#version 330 core
layout(location = 0) in vec3 aPosition;
layout(location = 1) in vec2 aTexCoord;
layout(location = 2) in vec4 aColour;
uniform mat4 uWorldViewProjection;
uniform int uLighting;
out vec4 vColour;
out vec2 vTexCoord;
void main()
{
    vec4 p = uWorldViewProjection * vec4(aPosition, 1.0);
    // The device's depth runs from 0 to 1; GL clips z to -w..w.
    p.z = 2.0 * p.z - p.w;
    gl_Position = p;
    // Lit with no lights and no ambient, the vertex colour is black.
    vColour = uLighting != 0 ? vec4(0.0, 0.0, 0.0, 1.0) : aColour;
    vTexCoord = aTexCoord;
}
)";

// Stage 0 as the device's colour operation and arguments define it. A sample
// with no texture bound is plain mid grey, so a face whose image failed to
// load still shows.
const char* const kSceneFragmentSource = R"(#version 330 core
in vec4 vColour;
in vec2 vTexCoord;
uniform sampler2D uTexture;
uniform int uHasTexture;
uniform ivec3 uStage;
out vec4 oColour;
vec4 Argument(int a, vec4 texel)
{
    return (a & 15) == 2 ? texel : vColour;
}
void main()
{
    vec4 texel = uHasTexture != 0 ? texture(uTexture, vTexCoord) : vec4(128.0 / 255.0);
    vec4 a1 = Argument(uStage.y, texel);
    vec4 a2 = Argument(uStage.z, texel);
    vec4 c;
    if (uStage.x == 1)
        c = vColour;
    else if (uStage.x == 2)
        c = a1;
    else if (uStage.x == 3)
        c = a2;
    else if (uStage.x == 5)
        c = clamp(2.0 * a1 * a2, 0.0, 1.0);
    else if (uStage.x == 6)
        c = clamp(4.0 * a1 * a2, 0.0, 1.0);
    else if (uStage.x == 7)
        c = clamp(a1 + a2, 0.0, 1.0);
    else
        c = a1 * a2;
    oColour = vec4(c.rgb, 1.0);
}
)";

// The colour is flat: every fragment gets the float the vertex holds, with
// no interpolation to round it.
const char* const kTextVertexSource = R"(#version 330 core
layout(location = 0) in vec2 aPosition;
layout(location = 1) in vec2 aTexCoord;
layout(location = 2) in vec4 aColour;
uniform vec2 uPixelToClip;
out vec2 vTexCoord;
flat out vec4 vColour;
void main()
{
    gl_Position = vec4(aPosition * uPixelToClip + vec2(-1.0, 1.0), 0.0, 1.0);
    vTexCoord = aTexCoord;
    vColour = aColour;
}
)";

// The atlas has one red channel of coverage. It scales only the alpha, so blending fades a glyph's
// edge into the scene while its colour stays exact.
const char* const kTextFragmentSource = R"(#version 330 core
in vec2 vTexCoord;
flat in vec4 vColour;
uniform sampler2D uAtlas;
out vec4 oColour;
void main()
{
    oColour = vec4(vColour.rgb, vColour.a * texture(uAtlas, vTexCoord).r);
}
)";

// Eight packed floats, 32 bytes: position at byte 0, texture coordinate at 8, colour at 16. The
// attribute pointers set in CreatePrograms rely on this order.
struct TextVertex
{
    float x, y, u, v;
    float r, g, b, a;
};

// What GL was last told. kUnset (or -1) forces the next apply.
struct AppliedState
{
    // For the two switches 0 is off and 1 is on, so the starting -1 matches neither and the first
    // draw sets them.
    int iDepthTest = -1;
    int iPolygonMode = -1;
    int iCullFace = -1; // 0 for none
    int iBlend = -1;
    GLuint uProgram = kUnset;
    GLuint uVao = kUnset;
    GLuint uTexture = kUnset;
    // The scene array's attribute layout.
    GLuint uAttribBuffer = kUnset;
    // The format and the stride count only while uAttribBuffer matches, so resetting the buffer
    // name is enough to drop the whole cached layout.
    DWORD dwAttribFVF = 0;
    UINT iAttribStride = 0;
    // GL keeps the element binding inside the vertex array, so this describes the scene's array
    // and stays true while the text array is bound.
    GLuint uElementBuffer = kUnset;
    // The scene program's uniforms.
    bool bMatrixSet = false;
    // Holds nothing useful until bMatrixSet is true; a matrix has no spare value that could mean
    // unset.
    Matrix4 matWorldViewProjection;
    int iLighting = -1;
    int aiStage[3] = {-1, -1, -1};
    int iHasTexture = -1;
};

// Set by the program's thread, read by render threads.
std::atomic<bool> g_bBypassCache{false};
std::atomic<int> g_iGlObjectsMade{0}; // names made by every device so far; none per frame

// Counts the name even when it is 0, and nothing lowers the count again on deletion. The total
// therefore measures creation, not what is alive.
GLuint Counted(GLuint uName)
{
    ++g_iGlObjectsMade;
    return uName;
}

// One name from a glGen* function, counted.
GLuint Generate(void (*pfnGenerate)(GLsizei, GLuint*))
{
    // Takes the glGen* function as a pointer so that every kind of object goes through the same
    // count.
    GLuint uName = 0;
    pfnGenerate(1, &uName);
    return Counted(uName);
}

} // namespace

// Everything one device owns in GL, plus its pending text and its own state cache. The cache
// belongs here because GL state is per context; only the bypass flag and the name count are shared
// between devices.
struct GlContext
{
    SDL_Window* pWindow = nullptr;
    // True only when CreateContext made a hidden window, and then it also stands for one
    // AcquireVideo that DestroyContext must give back.
    bool bOwnsWindow = false;
    SDL_GLContext pContext = nullptr;
    // The render target's size, also the base for the text scale and for flipping rows. It is set
    // once, so a window of another size is handled by scaling in Present.
    int iWidth = 0;
    int iHeight = 0;
    int iMaxTextureSize = 0;

    GLuint uFramebuffer = 0;
    GLuint uColour = 0;
    GLuint uDepth = 0;

    GLuint uSceneProgram = 0;
    GLuint uSceneVao = 0;
    // GL ignores writes to uniform location -1, so a uniform the linker dropped needs no special
    // case.
    GLint iWorldViewProjection = -1;
    GLint iLighting = -1;
    GLint iHasTexture = -1;
    GLint iStage = -1;

    GLuint uTextProgram = 0;
    GLuint uTextVao = 0;
    GLuint uTextBuffer = 0;

    // Slots are filled in order and not reused before the context goes, so pointers into this
    // array, such as pTextAtlas, stay valid.
    GlFontAtlas aAtlases[kMaxAtlases];
    int iAtlases = 0;
    TextVertex aTextVertices[kMaxTextQuads * 6];
    // The batch not yet drawn: its quads are the first ones above.
    GlFontAtlas* pTextAtlas = nullptr;
    // Zero means no batch, and then pTextAtlas is not read.
    int iTextQuads = 0;

    AppliedState applied;
    // Scene draws since the last present.
    int iDrawsThisFrame = 0;
};

namespace
{

// Stores the wanted value as it answers, so a caller that gets true must make the GL call or the
// cache will lie. Under the bypass it still stores, which keeps the cache right for when the
// bypass ends.
bool Differs(int& iApplied, int iWanted)
{
    if (!g_bBypassCache && iApplied == iWanted)
        return false;
    iApplied = iWanted;
    return true;
}

bool Differs(GLuint& uApplied, GLuint uWanted)
{
    if (!g_bBypassCache && uApplied == uWanted)
        return false;
    uApplied = uWanted;
    return true;
}

void ApplyCapability(int& iApplied, GLenum eCapability, bool bOn)
{
    // The value is reduced to 0 or 1 to be comparable with the stored one; the caller must pass
    // the field that belongs to this capability.
    if (Differs(iApplied, bOn ? 1 : 0))
        (bOn ? glEnable : glDisable)(eCapability);
}

void ApplyPolygonMode(GlContext* pGl, int iMode)
{
    if (Differs(pGl->applied.iPolygonMode, iMode))
        glPolygonMode(GL_FRONT_AND_BACK, static_cast<GLenum>(iMode));
}

void ApplyCull(GlContext* pGl, int iFace)
{
    // One cached number covers both the switch and the face: 0 is off, and GL_FRONT or GL_BACK
    // means on with that face.
    if (!Differs(pGl->applied.iCullFace, iFace))
        return;
    if (iFace == 0)
    {
        glDisable(GL_CULL_FACE);
        return;
    }
    glEnable(GL_CULL_FACE);
    glCullFace(static_cast<GLenum>(iFace));
}

void ApplyProgram(GlContext* pGl, GLuint uProgram)
{
    if (Differs(pGl->applied.uProgram, uProgram))
        glUseProgram(uProgram);
}

void ApplyVao(GlContext* pGl, GLuint uVao)
{
    if (Differs(pGl->applied.uVao, uVao))
        glBindVertexArray(uVao);
}

void ApplyTexture(GlContext* pGl, GLuint uTexture)
{
    // Covers texture unit 0 only. CreateContext selects that unit once, and both programs'
    // samplers read from it.
    if (Differs(pGl->applied.uTexture, uTexture))
        glBindTexture(GL_TEXTURE_2D, uTexture);
}

GLuint CompileShader(GLenum eType, const char* szSource)
{
    GLuint uShader = Counted(glCreateShader(eType));
    glShaderSource(uShader, 1, &szSource, nullptr);
    glCompileShader(uShader);
    GLint iOk = GL_FALSE;
    glGetShaderiv(uShader, GL_COMPILE_STATUS, &iOk);
    if (iOk != GL_TRUE)
    {
        // The log is cut to 1023 characters, and starts empty so that it prints as nothing if GL
        // writes none.
        char szLog[1024] = "";
        glGetShaderInfoLog(uShader, sizeof szLog, nullptr, szLog);
        std::fprintf(stderr, "IDirect3D8::CreateDevice: a shader does not compile: %s\n", szLog);
        glDeleteShader(uShader);
        return 0;
    }
    return uShader;
}

GLuint LinkProgram(const char* szVertex, const char* szFragment)
{
    // Both shaders are compiled before either result is looked at, so a run with two broken
    // sources reports both.
    GLuint uVertex = CompileShader(GL_VERTEX_SHADER, szVertex);
    GLuint uFragment = CompileShader(GL_FRAGMENT_SHADER, szFragment);
    GLuint uProgram = 0;
    if (uVertex != 0 && uFragment != 0)
    {
        uProgram = Counted(glCreateProgram());
        glAttachShader(uProgram, uVertex);
        glAttachShader(uProgram, uFragment);
        glLinkProgram(uProgram);
        GLint iOk = GL_FALSE;
        glGetProgramiv(uProgram, GL_LINK_STATUS, &iOk);
        if (iOk != GL_TRUE)
        {
            std::fprintf(stderr, "IDirect3D8::CreateDevice: a shader program does not link\n");
            glDeleteProgram(uProgram);
            uProgram = 0;
        }
    }
    // The shaders are no longer needed once linked. GL keeps an attached shader until its program
    // goes, and ignores the name 0 left by a failed compile.
    glDeleteShader(uVertex);
    glDeleteShader(uFragment);
    return uProgram;
}

// Makes the colour and depth storage and leaves the framebuffer bound, which the draws and clears
// depend on: they do not bind it themselves.
bool CreateTarget(GlContext* pGl)
{
    pGl->uFramebuffer = Generate(glGenFramebuffers);
    pGl->uColour = Generate(glGenRenderbuffers);
    pGl->uDepth = Generate(glGenRenderbuffers);
    // Renderbuffers suffice because the scene is only blitted or read back, not sampled.
    glBindRenderbuffer(GL_RENDERBUFFER, pGl->uColour);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, pGl->iWidth, pGl->iHeight);
    glBindRenderbuffer(GL_RENDERBUFFER, pGl->uDepth);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT16, pGl->iWidth, pGl->iHeight);
    glBindFramebuffer(GL_FRAMEBUFFER, pGl->uFramebuffer);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, pGl->uColour);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, pGl->uDepth);
    return glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
}

// Links both programs, sets the uniforms that stay fixed, and lays out the text array. It needs
// the target's size already stored in pGl.
bool CreatePrograms(GlContext* pGl)
{
    pGl->uSceneProgram = LinkProgram(kSceneVertexSource, kSceneFragmentSource);
    pGl->uTextProgram = LinkProgram(kTextVertexSource, kTextFragmentSource);
    if (pGl->uSceneProgram == 0 || pGl->uTextProgram == 0)
        return false;
    pGl->iWorldViewProjection = glGetUniformLocation(pGl->uSceneProgram, "uWorldViewProjection");
    pGl->iLighting = glGetUniformLocation(pGl->uSceneProgram, "uLighting");
    pGl->iHasTexture = glGetUniformLocation(pGl->uSceneProgram, "uHasTexture");
    pGl->iStage = glGetUniformLocation(pGl->uSceneProgram, "uStage");
    // glUniform writes to the program in use, so each program is made current before its samplers
    // and scale are set. These direct calls pass by the cache, which is still unset at this point.
    glUseProgram(pGl->uSceneProgram);
    glUniform1i(glGetUniformLocation(pGl->uSceneProgram, "uTexture"), 0);
    glUseProgram(pGl->uTextProgram);
    glUniform1i(glGetUniformLocation(pGl->uTextProgram, "uAtlas"), 0);
    // Maps pixels from the top left to clip space, together with the shader's offset of (-1, 1).
    // In a 640 by 480 target, x = 320 gives 320 * 2 / 640 - 1 = 0, and y = 480 gives -2 + 1 = -1,
    // the bottom edge.
    glUniform2f(glGetUniformLocation(pGl->uTextProgram, "uPixelToClip"),
                2.0f / static_cast<float>(pGl->iWidth), -2.0f / static_cast<float>(pGl->iHeight));
    glUseProgram(0);

    pGl->uSceneVao = Generate(glGenVertexArrays);
    pGl->uTextVao = Generate(glGenVertexArrays);
    pGl->uTextBuffer = Generate(glGenBuffers);
    // The text layout does not change, so it is recorded in its own vertex array once; FlushText
    // then only binds the array and refills the buffer.
    glBindVertexArray(pGl->uTextVao);
    glBindBuffer(GL_ARRAY_BUFFER, pGl->uTextBuffer);
    // Reserves room for a full batch up front, so a flush can overwrite the start without
    // allocating.
    glBufferData(GL_ARRAY_BUFFER, sizeof pGl->aTextVertices, nullptr, GL_DYNAMIC_DRAW);
    glEnableVertexAttribArray(kPosition);
    // Each pointer call records the buffer bound to GL_ARRAY_BUFFER at that moment, so the bind
    // above has to come first.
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

// Points the scene's vertex array at the draw's buffer. The scene array must already be bound,
// since these calls change whichever array is current.
void ApplyAttributes(GlContext* pGl, const gl::run::DrawCall& device)
{
    AppliedState& applied = pGl->applied;
    GLuint uBuffer = device.uVertexBuffer;
    // The layout is a function of these three values, so a run of draws from one buffer with one
    // format costs three compares. First vertex and base vertex are left to the draw call and do
    // not matter here.
    if (!g_bBypassCache && applied.uAttribBuffer == uBuffer &&
        applied.dwAttribFVF == device.dwFVF && applied.iAttribStride == device.iStride)
        return;
    applied.uAttribBuffer = uBuffer;
    applied.dwAttribFVF = device.dwFVF;
    applied.iAttribStride = device.iStride;
    platform::FvfLayout layout;
    // Gives byte offsets within a vertex, negative for a part the format lacks.
    platform::DecodeFvf(device.dwFVF, &layout);
    GLsizei iStride = static_cast<GLsizei>(device.iStride);
    glBindBuffer(GL_ARRAY_BUFFER, uBuffer);
    glEnableVertexAttribArray(kPosition);
    // The position is read as three floats from the vertex's first byte.
    glVertexAttribPointer(kPosition, 3, GL_FLOAT, GL_FALSE, iStride, nullptr);
    if (layout.iDiffuse >= 0)
    {
        // The packed colour's bytes in memory are blue, green, red, alpha.
        glEnableVertexAttribArray(kColour);
        // GL_BGRA swaps the bytes into order and GL_TRUE scales them to 0..1. The word 0xFF336699
        // lies in memory as 99 66 33 FF and reaches the shader as red 0x33 / 255 = 0.2.
        glVertexAttribPointer(
            kColour, GL_BGRA, GL_UNSIGNED_BYTE, GL_TRUE, iStride,
            reinterpret_cast<const void*>(static_cast<std::intptr_t>(layout.iDiffuse)));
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
        glVertexAttribPointer(
            kTexCoord, 2, GL_FLOAT, GL_FALSE, iStride,
            reinterpret_cast<const void*>(static_cast<std::intptr_t>(layout.iTexCoord)));
    }
    else
    {
        // The array must be switched off, or the shader would go on reading the previous format's
        // offset instead of the constant below.
        glDisableVertexAttribArray(kTexCoord);
        glVertexAttrib4f(kTexCoord, 0.0f, 0.0f, 0.0f, 1.0f);
    }
}

// Uniform values live in the scene program, so that program must be in use here. Because they
// survive a switch to the text program, the cached values stay true across a text flush.
void ApplyUniforms(GlContext* pGl, const gl::run::DrawCall& device, bool bHasTexture)
{
    AppliedState& applied = pGl->applied;
    const Matrix4& matAll = device.matWorldViewProjection;
    // Compared byte for byte: two equal matrices that differ in the sign of a zero merely cause
    // one more upload.
    if (g_bBypassCache || !applied.bMatrixSet ||
        std::memcmp(&applied.matWorldViewProjection, &matAll, sizeof matAll) != 0)
    {
        applied.bMatrixSet = true;
        applied.matWorldViewProjection = matAll;
        // Row vectors times W·V·P; GL reads the row-major array as the
        // transpose, which is the same product for column vectors.
        glUniformMatrix4fv(pGl->iWorldViewProjection, 1, GL_FALSE, matAll.m);
    }
    // Differs has just stored the wanted value, so applied.iLighting is the new one when it is
    // passed on.
    if (Differs(applied.iLighting, device.dwLighting != FALSE ? 1 : 0))
        glUniform1i(pGl->iLighting, applied.iLighting);
    if (Differs(applied.iHasTexture, bHasTexture ? 1 : 0))
        glUniform1i(pGl->iHasTexture, applied.iHasTexture);
    // The three go to the shader as one vector in the order it reads them: x the operation, y and
    // z the arguments.
    int aiStage[3] = {static_cast<int>(device.dwColourOp), static_cast<int>(device.dwColourArg1),
                      static_cast<int>(device.dwColourArg2)};
    if (g_bBypassCache || std::memcmp(aiStage, applied.aiStage, sizeof aiStage) != 0)
    {
        std::memcpy(applied.aiStage, aiStage, sizeof aiStage);
        glUniform3i(pGl->iStage, aiStage[0], aiStage[1], aiStage[2]);
    }
}

// What the driver offers when it refused 3.3 core, for the message.
const char* OfferedVersion(SDL_Window* pWindow)
{
    // The text is static so that the returned pointer outlives the call; the next call overwrites
    // it. An empty string means that no context at all could be made.
    static char szOffered[160];
    szOffered[0] = '\0';
    // Clears the request for 3.3 core, so that the driver is free to give whatever it has.
    SDL_GL_ResetAttributes();
    SDL_GLContext pAny = SDL_GL_CreateContext(pWindow);
    if (pAny == nullptr)
        return szOffered;
    const GLubyte* szVersion = glGetString(GL_VERSION);
    std::snprintf(szOffered, sizeof szOffered, " (the driver offers OpenGL %s)",
                  szVersion != nullptr ? reinterpret_cast<const char*>(szVersion) : "unknown");
    // The trial context is released before it is deleted, and the thread is left with none
    // current.
    SDL_GL_MakeCurrent(pWindow, nullptr);
    SDL_GL_DeleteContext(pAny);
    return szOffered;
}

int CullFaceOf(DWORD dwCullMode)
{
    // GL's front faces wind counter-clockwise as seen, so the device's
    // counter-clockwise culling drops GL's front faces.
    if (dwCullMode == D3DCULL_CCW)
        return GL_FRONT;
    // The names differ on purpose: the device names the winding to drop, GL the side.
    if (dwCullMode == D3DCULL_CW)
        return GL_BACK;
    // Any other mode culls nothing; ApplyCull takes 0 as off.
    return 0;
}

int PolygonModeOf(DWORD dwFillMode)
{
    if (dwFillMode == D3DFILL_WIREFRAME)
        return GL_LINE;
    if (dwFillMode == 1)
        return GL_POINT;
    // Any value not matched above draws filled.
    return GL_FILL;
}

// Draws the gathered text in one call: quads in the order they came, so
// overlapping glyphs blend as they would one text after another.
void FlushText(GlContext* pGl)
{
    if (pGl->iTextQuads == 0)
        return;
    // The count is taken before the batch is marked empty. Ten quads give 60 vertices, so 1920
    // bytes are uploaded rather than the whole store.
    const int iVertices = 6 * pGl->iTextQuads;
    pGl->iTextQuads = 0;
    gl::run::MakeCurrent(pGl);
    ApplyProgram(pGl, pGl->uTextProgram);
    ApplyVao(pGl, pGl->uTextVao);
    glBindBuffer(GL_ARRAY_BUFFER, pGl->uTextBuffer);
    glBufferSubData(GL_ARRAY_BUFFER, 0, static_cast<GLsizeiptr>(sizeof(TextVertex)) * iVertices,
                    pGl->aTextVertices);
    // The atlas is bound here and not when the text is gathered, so textures made or bound in
    // between do no harm.
    ApplyTexture(pGl, pGl->pTextAtlas->uTexture);
    // Text goes over the scene whatever state the scene left.
    ApplyCapability(pGl->applied.iDepthTest, GL_DEPTH_TEST, false);
    // The shader's alpha carries glyph coverage, so without blending each quad would show as a
    // solid box.
    ApplyCapability(pGl->applied.iBlend, GL_BLEND, true);
    ApplyPolygonMode(pGl, GL_FILL);
    ApplyCull(pGl, 0);
    glDrawArrays(GL_TRIANGLES, 0, iVertices);
}

} // namespace

namespace gl::run
{

// Makes the context for a device and leaves it current on the calling thread. Each failure frees
// what was made so far and leaves *ppGl null; on success the caller holds the context until
// DestroyContext.
HRESULT CreateContext(IDirect3DDevice8::State* pDevice, SDL_Window* pWindow, GlContext** ppGl)
{
    *ppGl = nullptr;
    GlContext* pGl = new (std::nothrow) GlContext();
    if (pGl == nullptr)
        return E_OUTOFMEMORY;
    pGl->iWidth = pDevice->iWidth;
    pGl->iHeight = pDevice->iHeight;
    if (pWindow == nullptr)
    {
        // The offscreen backend may draw with no window of the program's: the
        // context then needs a hidden window of its own.
        if (pDevice->eBackend != seams::Backend::Offscreen ||
            !platform::AcquireVideo(pDevice->eBackend, "IDirect3D8::CreateDevice"))
        {
            // No context or window exists yet, so a plain delete is enough; DestroyContext is for
            // the later failures.
            delete pGl;
            return D3DERR_NOTAVAILABLE;
        }
        // SDL picks the window's pixel format from these attributes, so they must be set before
        // the window is created.
        SDL_GL_ResetAttributes();
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
        // The window needs no depth of its own because depth lives in our own target.
        SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 0);
        pWindow = SDL_CreateWindow("", 0, 0, pGl->iWidth, pGl->iHeight,
                                   SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
        if (pWindow == nullptr)
        {
            std::fprintf(stderr, "IDirect3D8::CreateDevice: no window for the context: %s\n",
                         SDL_GetError());
            // Gives back the AcquireVideo above by hand, as bOwnsWindow is not yet set and
            // DestroyContext would not do it.
            platform::ReleaseVideo();
            delete pGl;
            return D3DERR_NOTAVAILABLE;
        }
        pGl->bOwnsWindow = true;
    }
    pGl->pWindow = pWindow;

    // Set again because a window passed in skips the block above, and SDL's attributes are global
    // to the program.
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
    pGl->pContext = SDL_GL_CreateContext(pWindow);
    if (pGl->pContext == nullptr)
    {
        std::fprintf(stderr, "IDirect3D8::CreateDevice: no OpenGL 3.3 core context: %s%s\n",
                     SDL_GetError(), OfferedVersion(pWindow));
        // pContext is null here, so this only undoes the window and video of a hidden window and
        // frees the record.
        DestroyContext(pGl);
        return D3DERR_NOTAVAILABLE;
    }
    ++g_iGlObjectsMade;
    // The version query and the GL calls after it need a current context.
    gl::run::MakeCurrent(pGl);
    // The version comes as ten times the major number plus the minor, so 3.3 is 33, and the
    // message splits it again with / 10 and % 10.
    int iVersion = epoxy_gl_version();
    if (!epoxy_is_desktop_gl() || iVersion < 33)
    {
        std::fprintf(stderr,
                     "IDirect3D8::CreateDevice: OpenGL 3.3 core is needed; the driver offers "
                     "%d.%d (%s)\n",
                     iVersion / 10, iVersion % 10,
                     reinterpret_cast<const char*>(glGetString(GL_VERSION)));
        DestroyContext(pGl);
        return D3DERR_NOTAVAILABLE;
    }
    // The loop renders as fast as it can.
    SDL_GL_SetSwapInterval(0);
    if (!CreateTarget(pGl) || !CreatePrograms(pGl))
    {
        std::fprintf(stderr, "IDirect3D8::CreateDevice: the render target or the shaders could "
                             "not be made\n");
        DestroyContext(pGl);
        return D3DERR_NOTAVAILABLE;
    }
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &pGl->iMaxTextureSize);
    // The state from here to the blend function is set once and is not in the cache. Code that
    // changes any of it must put it back.
    glViewport(0, 0, pGl->iWidth, pGl->iHeight);
    glDepthFunc(GL_LEQUAL);
    glFrontFace(GL_CCW);
    // Font coverage is one byte a pixel with no padding. Under GL's default alignment of 4, a row
    // 13 wide would be read as 16 bytes and the glyphs would shear.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    glActiveTexture(GL_TEXTURE0);
    // Colour blends by the source alpha, while the target's alpha is kept: source times zero plus
    // destination times one.
    glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ZERO, GL_ONE);
    // The variable can only turn the bypass on, and the flag is shared, so it affects every device
    // from then on.
    if (const char* szBypass = std::getenv("SKERRY_NO_STATE_CACHE"))
        if (std::strcmp(szBypass, "1") == 0)
            g_bBypassCache = true;
    *ppGl = pGl;
    return S_OK;
}

// Frees the GL objects, then the context, then the window if it is ours. Text still in the batch
// is dropped, not drawn.
void DestroyContext(GlContext* pGl)
{
    if (pGl->pContext != nullptr)
    {
        // Deletes act on the current context, so ours must be current or another device's objects
        // could be hit.
        gl::run::MakeCurrent(pGl);
        // Only the slots in use are visited. For the single names below, GL ignores one that is
        // still 0.
        for (int i = 0; i < pGl->iAtlases; ++i)
            glDeleteTextures(1, &pGl->aAtlases[i].uTexture);
        glDeleteBuffers(1, &pGl->uTextBuffer);
        glDeleteVertexArrays(1, &pGl->uTextVao);
        glDeleteVertexArrays(1, &pGl->uSceneVao);
        glDeleteProgram(pGl->uTextProgram);
        glDeleteProgram(pGl->uSceneProgram);
        glDeleteRenderbuffers(1, &pGl->uDepth);
        glDeleteRenderbuffers(1, &pGl->uColour);
        glDeleteFramebuffers(1, &pGl->uFramebuffer);
        // The context is released from this thread before it is deleted, while its window still
        // exists.
        SDL_GL_MakeCurrent(pGl->pWindow, nullptr);
        SDL_GL_DeleteContext(pGl->pContext);
    }
    if (pGl->bOwnsWindow)
    {
        SDL_DestroyWindow(pGl->pWindow);
        platform::ReleaseVideo();
    }
    delete pGl;
}

void MakeCurrent(GlContext* pGl)
{
    // The current context is a property of the thread, so SDL is asked each time; when it is
    // already ours the costlier switch is skipped.
    if (SDL_GL_GetCurrentContext() != pGl->pContext)
        SDL_GL_MakeCurrent(pGl->pWindow, pGl->pContext);
}

// A context can be current on one thread at a time, so the thread holding it must call this before
// another takes it over.
void ReleaseCurrent(GlContext* pGl)
{
    SDL_GL_MakeCurrent(pGl->pWindow, nullptr);
}

SDL_Window* WindowOf(GlContext* pGl)
{
    return pGl->pWindow;
}

int MaxTextureSize(GlContext* pGl)
{
    return pGl->iMaxTextureSize;
}

void Clear(GlContext* pGl, DWORD dwCount, const D3DRECT* pRects, DWORD dwFlags, D3DCOLOR dwColour,
           float fZ)
{
    // Pending text came before this clear, so it has to land first; drawn later it would survive a
    // clear that should have wiped it.
    FlushText(pGl);
    gl::run::MakeCurrent(pGl);
    GLbitfield uMask = 0;
    if (dwFlags & D3DCLEAR_TARGET)
        uMask |= GL_COLOR_BUFFER_BIT;
    if (dwFlags & D3DCLEAR_ZBUFFER)
        uMask |= GL_DEPTH_BUFFER_BIT;
    if (uMask == 0)
        return;
    // The colour is packed as 0xAARRGGBB. For 0xFF804020 red is 128 / 255, about 0.50, green 64 /
    // 255, about 0.25, blue 32 / 255, about 0.13, and alpha 1.
    glClearColor(static_cast<float>((dwColour >> 16) & 0xFF) / 255.0f,
                 static_cast<float>((dwColour >> 8) & 0xFF) / 255.0f,
                 static_cast<float>(dwColour & 0xFF) / 255.0f,
                 static_cast<float>(dwColour >> 24) / 255.0f);
    glClearDepth(fZ);
    // No rectangles means the whole target; pRects is not read then.
    if (dwCount == 0)
    {
        glClear(uMask);
        return;
    }
    // glClear ignores the viewport but obeys the scissor box, so each rectangle is cleared through
    // one.
    glEnable(GL_SCISSOR_TEST);
    for (DWORD i = 0; i < dwCount; ++i)
    {
        const D3DRECT& rect = pRects[i];
        // An empty or inverted rectangle clears nothing; GL would report an error for a negative
        // size.
        if (rect.x2 <= rect.x1 || rect.y2 <= rect.y1)
            continue;
        // The device's rows run down from the top; GL's run up.
        glScissor(rect.x1, pGl->iHeight - rect.y2, rect.x2 - rect.x1, rect.y2 - rect.y1);
        glClear(uMask);
    }
    // Left on, the last rectangle would also clip later draws and the blit in Present.
    glDisable(GL_SCISSOR_TEST);
}

// Copies the target into the window's back buffer and swaps. The sizes passed in are the window's
// drawing area, which may differ from the target's.
void Present(GlContext* pGl, int iWidth, int iHeight)
{
    FlushText(pGl);
    gl::run::MakeCurrent(pGl);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, pGl->uFramebuffer);
    // Equal sizes are copied pixel for pixel; the linear filter is used only when the picture is
    // really scaled.
    bool bSameSize = iWidth == pGl->iWidth && iHeight == pGl->iHeight;
    glBlitFramebuffer(0, 0, pGl->iWidth, pGl->iHeight, 0, 0, iWidth, iHeight, GL_COLOR_BUFFER_BIT,
                      bSameSize ? GL_NEAREST : GL_LINEAR);
    SDL_GL_SwapWindow(pGl->pWindow);
    // Binds the target for both drawing and reading again, since later draws assume it is bound.
    glBindFramebuffer(GL_FRAMEBUFFER, pGl->uFramebuffer);
    pGl->iDrawsThisFrame = 0;
}

void Upload(GlContext* pGl, unsigned uName, const BYTE* pBytes, UINT iLength)
{
    gl::run::MakeCurrent(pGl);
    // A target no vertex array owns, so the scene array's bindings stay.
    glBindBuffer(GL_COPY_WRITE_BUFFER, uName);
    // Writes from the buffer's start, so iLength must not exceed the size given to CreateBuffer.
    // Pending text need not be flushed, as it has its own store.
    glBufferSubData(GL_COPY_WRITE_BUFFER, 0, iLength, pBytes);
}

// Brings GL to the state the call asks for, then issues one draw. The program comes before its
// uniforms and the vertex array before the attributes and the element buffer, as each is stored in
// the object bound at that moment.
void Draw(GlContext* pGl, const DrawCall& call)
{
    FlushText(pGl);
    gl::run::MakeCurrent(pGl);
    ApplyProgram(pGl, pGl->uSceneProgram);
    ApplyVao(pGl, pGl->uSceneVao);
    ApplyAttributes(pGl, call);
    // The test for an indexed draw comes first, so a draw without indices does not record an
    // element buffer that was not bound.
    if (call.bIndexed && Differs(pGl->applied.uElementBuffer, call.uIndexBuffer))
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, call.uIndexBuffer);
    ApplyTexture(pGl, call.uTexture);
    // Texture name 0 means none; the shader then uses its grey instead of sampling.
    ApplyUniforms(pGl, call, call.uTexture != 0);
    ApplyCapability(pGl->applied.iDepthTest, GL_DEPTH_TEST, call.dwZEnable != D3DZB_FALSE);
    // Scene draws are opaque. Text turns blending on, so it has to be turned off again here.
    ApplyCapability(pGl->applied.iBlend, GL_BLEND, false);
    ApplyPolygonMode(pGl, PolygonModeOf(call.dwFillMode));
    ApplyCull(pGl, CullFaceOf(call.dwCullMode));

    GLenum eMode = call.eType == D3DPT_TRIANGLESTRIP ? GL_TRIANGLE_STRIP : GL_TRIANGLES;
    // Indices are 16 bits, so the first one is turned into a byte offset: iFirst = 6 starts at
    // byte 12. iBaseVertex is added to each index by GL, which spares a new attribute layout for
    // every base.
    if (call.bIndexed)
        glDrawElementsBaseVertex(
            eMode, static_cast<GLsizei>(call.iCount), GL_UNSIGNED_SHORT,
            reinterpret_cast<const void*>(static_cast<std::uintptr_t>(call.iFirst) * 2u),
            static_cast<GLint>(call.iBaseVertex));
    else
        glDrawArrays(eMode, static_cast<GLint>(call.iFirst), static_cast<GLsizei>(call.iCount));
    // A software driver rasterises nothing until it is flushed, and then works
    // on its own threads. Handing over the frame's first draw lets that start
    // while this thread sets up the rest; one flush a frame, as each costs the
    // rasteriser a pass over its bins.
    if (++pGl->iDrawsThisFrame == 1)
        glFlush();
}

// Copies the target's colour into the caller's array, top row first. It refuses a null pointer or
// any size but the target's, and then leaves the pixels untouched and the batch undrawn.
bool ReadBack(GlContext* pGl, DWORD* pPixels, int nWidth, int nHeight)
{
    if (pPixels == nullptr || nWidth != pGl->iWidth || nHeight != pGl->iHeight)
        return false;
    FlushText(pGl);
    gl::run::MakeCurrent(pGl);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, pGl->uFramebuffer);
    // Bytes blue, green, red, alpha are the packed 0xAARRGGBB word.
    glReadPixels(0, 0, nWidth, nHeight, GL_BGRA, GL_UNSIGNED_BYTE, pPixels);
    // GL returns the bottom row first, so rows are swapped in pairs from the outside in. With 5
    // rows, 0 swaps with 4 and 1 with 3, and row 2 stays.
    for (int iTop = 0, iBottom = nHeight - 1; iTop < iBottom; ++iTop, --iBottom)
        for (int x = 0; x < nWidth; ++x)
        {
            DWORD dw = pPixels[iTop * nWidth + x];
            pPixels[iTop * nWidth + x] = pPixels[iBottom * nWidth + x];
            pPixels[iBottom * nWidth + x] = dw;
        }
    return true;
}

unsigned CreateBuffer(GlContext* pGl, UINT iLength)
{
    gl::run::MakeCurrent(pGl);
    GLuint uName = Generate(glGenBuffers);
    // The element binding belongs to the scene's vertex array, so a target
    // bound to no vertex array sizes either kind.
    glBindBuffer(GL_COPY_WRITE_BUFFER, uName);
    // Only reserves the storage; its contents are undefined until Upload fills them.
    glBufferData(GL_COPY_WRITE_BUFFER, iLength, nullptr, GL_DYNAMIC_DRAW);
    return uName;
}

void DestroyBuffer(GlContext* pGl, unsigned uName)
{
    // The name belongs to this context, so the same number in another one could be a different
    // buffer.
    gl::run::MakeCurrent(pGl);
    GLuint uBuffer = uName;
    glDeleteBuffers(1, &uBuffer);
    // A later buffer may reuse the name; the cached layout must not match it.
    if (pGl->applied.uAttribBuffer == uName)
        pGl->applied.uAttribBuffer = kUnset;
    // Deleting a bound buffer also unbinds it from the current vertex array, so the next indexed
    // draw must bind again even for the same number.
    if (pGl->applied.uElementBuffer == uName)
        pGl->applied.uElementBuffer = kUnset;
}

unsigned CreateTexture(GlContext* pGl, const BYTE* pRgba, int iWidth, int iHeight)
{
    gl::run::MakeCurrent(pGl);
    GLuint uName = Generate(glGenTextures);
    glBindTexture(GL_TEXTURE_2D, uName);
    // The bind above went round ApplyTexture, so the cache is told; otherwise the next draw could
    // skip a bind it needs.
    pGl->applied.uTexture = uName;
    // Only level 0 is given. GL's default minifying filter wants mipmaps and would treat the
    // texture as incomplete, so the filter set below is required, not just a matter of looks.
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, iWidth, iHeight, 0, GL_RGBA, GL_UNSIGNED_BYTE, pRgba);
    // The device's default sampling: point filters, wrapping coordinates.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
    return uName;
}

void DestroyTexture(GlContext* pGl, unsigned uName)
{
    gl::run::MakeCurrent(pGl);
    GLuint uTexture = uName;
    glDeleteTextures(1, &uTexture);
    // Deletion resets the binding to 0 and frees the name for reuse, so a cached match could leave
    // a new texture unbound.
    if (pGl->applied.uTexture == uName)
        pGl->applied.uTexture = kUnset;
}

// A face is matched by its address, not its contents. A straight search is enough for at most 16
// slots.
GlFontAtlas* FindAtlas(GlContext* pGl, const FontFace* pFace)
{
    for (int i = 0; i < pGl->iAtlases; ++i)
        if (pGl->aAtlases[i].pFace == pFace)
            return &pGl->aAtlases[i];
    return nullptr;
}

// Returns the face's atlas, making it on first use. For a known face the coverage and size passed
// in are ignored; null means that the slots are full.
GlFontAtlas* AtlasFor(GlContext* pGl, const FontFace* pFace, const BYTE* pCoverage, int iWidth,
                      int iHeight)
{
    if (GlFontAtlas* pAtlas = FindAtlas(pGl, pFace))
        return pAtlas;
    if (pGl->iAtlases == kMaxAtlases)
        return nullptr;
    gl::run::MakeCurrent(pGl);
    GlFontAtlas& atlas = pGl->aAtlases[pGl->iAtlases++];
    atlas.pFace = pFace;
    atlas.iWidth = iWidth;
    atlas.iHeight = iHeight;
    atlas.uTexture = Generate(glGenTextures);
    glBindTexture(GL_TEXTURE_2D, atlas.uTexture);
    // Keeps the cache in step with the direct bind. A waiting batch is unaffected, since FlushText
    // applies its own atlas.
    pGl->applied.uTexture = atlas.uTexture;
    // One byte a pixel lands in the red channel, the one the text shader reads.
    glTexImage2D(GL_TEXTURE_2D, 0, GL_R8, iWidth, iHeight, 0, GL_RED, GL_UNSIGNED_BYTE, pCoverage);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    // Clamping keeps a glyph at the atlas's edge from picking up texels from the opposite side.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    return &atlas;
}

// Adds quads to the batch without any GL call of its own unless a flush is due. Positions are
// target pixels from the top left and the colour is the same for the whole call.
void DrawText(GlContext* pGl, GlFontAtlas* pAtlas, const TextQuad* pQuads, int iCount,
              D3DCOLOR dwColour)
{
    if (iCount <= 0)
        return;
    // Quads past the limit in one call are dropped, which keeps the writes below inside
    // aTextVertices.
    if (iCount > kMaxTextQuads)
        iCount = kMaxTextQuads;
    // One batch samples one atlas and holds at most kMaxTextQuads.
    if (pGl->iTextQuads > 0 &&
        (pGl->pTextAtlas != pAtlas || pGl->iTextQuads + iCount > kMaxTextQuads))
        FlushText(pGl);
    // Set after the flush, which still needs the old atlas for the quads already gathered. With
    // 2000 quads waiting, 100 more would pass 2048, so the 2000 are drawn first and the 100 start
    // a new batch.
    pGl->pTextAtlas = pAtlas;
    const float r = static_cast<float>((dwColour >> 16) & 0xFF) / 255.0f;
    const float g = static_cast<float>((dwColour >> 8) & 0xFF) / 255.0f;
    const float b = static_cast<float>(dwColour & 0xFF) / 255.0f;
    const float a = static_cast<float>(dwColour >> 24) / 255.0f;
    // Continues after the quads already held, six vertices each.
    TextVertex* pOut = pGl->aTextVertices + 6 * pGl->iTextQuads;
    for (int i = 0; i < iCount; ++i)
    {
        const TextQuad& q = pQuads[i];
        // Corners are top left, top right, bottom left and bottom right. They go out as triangles
        // 0, 1, 2 and 2, 1, 3, sharing the diagonal, so no pixel is blended twice.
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
    pGl->iTextQuads += iCount;
    // Under the bypass each call is drawn at once, so batching as well as the state cache is out
    // of play.
    if (g_bBypassCache)
        FlushText(pGl);
}

} // namespace gl::run

namespace seams
{

// Takes effect at the next comparison, on every device. The caches are kept up to date meanwhile,
// so switching back needs no reset.
void BypassStateCache(bool bOn)
{
    g_bBypassCache = bOn;
}

// A running total over all devices, contexts included; a caller compares two readings to see what
// was made in between.
int GlObjectsCreated()
{
    return g_iGlObjectsMade;
}

} // namespace seams
