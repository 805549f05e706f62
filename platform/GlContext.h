#pragma once
// The GL context's record and what the GL files share: the state cache, the
// text batch, the programs' sources and the counted name makers. Only the
// platform's Gl*.cpp include this.

#include <atomic>

#include "platform/Gl.h"
#include "platform/GlApi.h"

struct GlFontAtlas
{
    const FontFace* pFace = nullptr;
    GLuint uTexture = 0;
    int iWidth = 0;
    int iHeight = 0;
};

namespace gl
{

constexpr int kMaxAtlases = 16;
constexpr int kMaxTextQuads = 2048;
constexpr GLuint kUnset = ~0u;

// Vertex attribute locations shared by both programs' sources.
constexpr GLuint kPosition = 0;
constexpr GLuint kTexCoord = 1;
constexpr GLuint kColour = 2;

extern const char* const kSceneVertexSource;
extern const char* const kSceneFragmentSource;
extern const char* const kTextVertexSource;
extern const char* const kTextFragmentSource;

struct TextVertex
{
    float x, y, u, v;
    float r, g, b, a;
};

// What GL was last told. kUnset (or -1) forces the next apply.
struct AppliedState
{
    int iDepthTest = -1;
    int iPolygonMode = -1;
    int iCullFace = -1; // 0 for none
    int iBlend = -1;
    GLuint uProgram = kUnset;
    GLuint uVao = kUnset;
    GLuint uTexture = kUnset;
    // The scene array's attribute layout.
    GLuint uAttribBuffer = kUnset;
    DWORD dwAttribFVF = 0;
    UINT iAttribStride = 0;
    UINT iAttribBase = 0; // the vertex the attributes start at

    GLuint uElementBuffer = kUnset;
    // The scene program's uniforms.
    bool bMatrixSet = false;
    Matrix4 matWorldViewProjection;
    int iLighting = -1;
    int aiStage[3] = {-1, -1, -1};
    int iHasTexture = -1;
};

// The text path's program, its vertex store and the batch not yet drawn.
struct TextBatch
{
    GLuint uProgram = 0;
    GLuint uVao = 0;
    GLuint uBuffer = 0;
    GlFontAtlas aAtlases[kMaxAtlases];
    int iAtlases = 0;
    // The batch's quads are the first ones here.
    TextVertex aVertices[kMaxTextQuads * 6];
    GlFontAtlas* pAtlas = nullptr;
    int iQuads = 0;
};

} // namespace gl

struct GlContext
{
    SDL_Window* pWindow = nullptr;
    bool bOwnsWindow = false;
    void* pContext = nullptr; // SDL_GLContext
    int iWidth = 0;
    int iHeight = 0;
    int iMaxTextureSize = 0;

    GLuint uFramebuffer = 0;
    GLuint uColour = 0;
    GLuint uDepth = 0;

    GLuint uSceneProgram = 0;
    GLuint uSceneVao = 0;
    GLint iWorldViewProjection = -1;
    GLint iLighting = -1;
    GLint iHasTexture = -1;
    GLint iStage = -1;

    gl::TextBatch text;

    gl::AppliedState applied;
    // Scene draws since the last present.
    int iDrawsThisFrame = 0;
};

namespace gl
{

// GlState.cpp: every GL name we make is counted, so a test can see that a
// steady frame makes none; and the cache applies a state only where it
// differs from what GL was last told, unless it is bypassed.
GLuint Counted(GLuint uName);
GLuint Generate(void (*pfnGenerate)(GLsizei, GLuint*));
bool CacheBypassed();
void BypassCacheFromEnvironment();
bool Differs(int& iApplied, int iWanted);
bool Differs(GLuint& uApplied, GLuint uWanted);
void ApplyCapability(int& iApplied, GLenum eCapability, bool bOn);
void ApplyPolygonMode(GlContext* pGl, int iMode);
void ApplyCull(GlContext* pGl, int iFace);
void ApplyProgram(GlContext* pGl, GLuint uProgram);
void ApplyVao(GlContext* pGl, GLuint uVao);
void ApplyTexture(GlContext* pGl, GLuint uTexture);

// The call a failure to make the device is reported under.
constexpr const char* kCreateDevice = "IDirect3D8::CreateDevice";

// GlContext.cpp: a program from two sources (each after the dialect's
// prologue), or 0 with the log on stderr.
GLuint LinkProgram(const char* szVertex, const char* szFragment);

// GlContextSdl.cpp, or web/GlContextWeb.cpp in the browser: the context
// itself, made on pGl->pWindow (or where the backend draws) and left current,
// or false with the cause on stderr; what CloseContext frees, whatever
// OpenContext got to. SwapBuffers shows what was drawn into the window's back
// buffer.
bool OpenContext(GlContext* pGl, platform::Backend eBackend);
void CloseContext(GlContext* pGl);
void SwapBuffers(GlContext* pGl);

// GlText.cpp
bool CreateTextPath(GlContext* pGl);
void DestroyTextPath(GlContext* pGl);
// Draws the gathered text; every call that must see it calls this first.
void FlushText(GlContext* pGl);

} // namespace gl
