#pragma once
// The GL context's record and what the GL files share: the state cache, the
// text batch, the programs' sources and the counted name makers. Only gl/
// includes this, and the native halves through their contract (GlNative.h).

#include <atomic>
#include <cstddef>
#include <vector>

#include "platform/gl/Gl.h"
#include "platform/gl/GlApi.h"

// The native half's context, made by native::OpenContext and freed by
// native::CloseContext (GlNative.h).
struct NativeContext;

namespace platform::gl
{

struct GlFontAtlas
{
    const void* pFace = nullptr; // the face it holds, as the device knows it
    GLuint uTexture = 0;
    int iWidth = 0;
    int iHeight = 0;
};

constexpr int kMaxAtlases = 16;
constexpr GLuint kUnset = ~0u;

// Vertex attribute locations shared by both programs' sources.
constexpr GLuint kPosition = 0;
constexpr GLuint kTexCoord = 1;
constexpr GLuint kColour = 2;

extern const char* const kSceneVertexSource;
extern const char* const kTextVertexSource;
extern const char* const kTextFragmentSource;

// The scene's fragment programs, one per set-up of texture stage 0 as it
// reaches the pixels: the colour operation, which argument is the texel, and
// whether a texture is bound. A set-up the pixels cannot tell apart from
// another (arguments the operation ignores) shares its program.
constexpr int kSceneVariants = 7 * 8;
int SceneVariant(const RenderStates& states, bool bHasTexture);
// The fragment source of a variant, into szSource.
void SceneFragmentSource(int iVariant, char* szSource, std::size_t nSize);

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
};

// One scene program, its uniforms' locations, and what they were last set to
// (each program keeps its own).
struct SceneProgram
{
    GLuint uProgram = 0;
    bool bFailed = false; // did not link; said once, and its draws draw nothing
    GLint iWorldViewProjectionAt = -1;
    GLint iLightingAt = -1;
    bool bMatrixSet = false;
    Matrix4 matWorldViewProjection;
    int iLighting = -1;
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

// The wireframe of the dialect without polygon modes (GlWireframe.cpp): the
// edges of one draw's triangles, uSource the index buffer they came from, 0
// for consecutive vertices.
struct LineList
{
    unsigned uSource = 0;
    unsigned iSourceUploads = 0; // the source's contents the edges were made from
    D3DPRIMITIVETYPE eType = D3DPT_TRIANGLELIST;
    UINT iFirst = 0;
    UINT iCount = 0;
    unsigned uName = 0;
    UINT iIndices = 0;
};
constexpr int kMaxLineLists = 32;
// An index buffer's bytes as last uploaded, and how many uploads changed them.
struct IndexCopy
{
    unsigned uName = 0;
    std::vector<BYTE> bytes;
    unsigned iUploads = 0;
};
struct Wireframe
{
    LineList aLists[kMaxLineLists];
    int iNext = 0; // the slot a new list takes when none is free
    std::vector<WORD> scratch;
    std::vector<IndexCopy> copies;
};

// Where two contexts take every other frame, the copy of a buffer one of
// them draws from, by the name the device knows the buffer by.
struct BufferCopy
{
    unsigned uBuffer;
    GLuint uName;
};

struct GlContext
{
    NativeSurface* pSurface = nullptr; // as made on, or the native half's own
    NativeContext* pNative = nullptr;
    // The back buffer.
    int iWidth = 0;
    int iHeight = 0;
    int iMaxTextureSize = 0;
    bool bVsync = false; // each swap waits for the display (--vsync)

    // Present shows the frame in a window: not for the offscreen backend,
    // whose window nobody sees.
    bool bShows = false;
    // The window's own buffer has exactly 16 depth bits, so a frame whose
    // window is the back buffer's size is drawn straight into it.
    bool bWindowServes = false;
    int iWindowDepthBits = 0;
    // What the frame draws into: 0, the window's own buffer, or our own
    // target, which Present scales into the window.
    GLuint uTarget = 0;
    GLuint uFramebuffer = 0;
    GLuint uColour = 0;
    GLuint uDepth = 0;

    gl::SceneProgram aScenePrograms[gl::kSceneVariants];
    GLuint uSceneVao = 0;

    gl::TextBatch text;

    gl::Wireframe wireframe; // only where the dialect has no polygon modes

    gl::AppliedState applied;
    // Scene draws since the last present.
    int iDrawsThisFrame = 0;

    // Two contexts of one device that share their objects, each running every
    // other frame (gl::CreatePeerContext), each on a drawable of its own on
    // the window: each is the other's peer, and the first keeps the text
    // atlases they share.
    GlContext* pPeer = nullptr;
    GlContext* pFirst = this;
    // With a peer, each buffer's own copy, sorted by the device's name.
    std::vector<gl::BufferCopy> copies;
};

// GlState.cpp: every GL name we make is counted, so a test can see that a
// steady frame makes none; and the cache applies a state only where it
// differs from what GL was last told, unless it is bypassed. Sends is that
// one decision, bAsApplied saying whether GL already has the state; every
// state a draw applies asks it, so each one sent is counted.
GLuint Counted(GLuint uName);
GLuint Generate(void (*pfnGenerate)(GLsizei, GLuint*));
bool CacheBypassed();
void BypassCacheFromEnvironment();
bool Sends(bool bAsApplied);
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
// prologue), or 0 with the log on stderr; the scene program of a variant,
// linked on its first use, or null where it does not link.
GLuint LinkProgram(const char* szVertex, const char* szFragment);
SceneProgram* SceneProgramFor(GlContext* pGl, int iVariant);

// GlDraw.cpp: gives the target the back buffer's size (after a change) and
// picks what the next frame draws into, for a window of the given size.
void SizeTarget(GlContext* pGl);
void ChooseTarget(GlContext* pGl, int iWindowWidth, int iWindowHeight);

// GlDraw.cpp: the name of this context's copy of a buffer (the device's name
// itself where the context has no peer); a buffer's name made, filled and
// deleted, with nothing else of the dialect's wireframe.
GLuint NameOf(const GlContext* pGl, unsigned uBuffer);
// After a texture is made: complete where a peer will draw with it.
void FinishForPeer(GlContext* pGl);
GLuint MakeBufferName(GlContext* pGl, UINT iLength, bool bIndices);
void FillBufferName(GlContext* pGl, GLuint uName, const BYTE* pBytes, UINT iLength);
void DestroyBufferName(GlContext* pGl, GLuint uName);

// GlWireframe.cpp, where the dialect has no polygon modes: each index
// buffer's bytes are kept as uploaded, and a wireframe draw becomes a line
// list of its triangles' edges.
void KeepIndexCopy(GlContext* pGl, unsigned uName, UINT iLength);
void NoteUpload(GlContext* pGl, unsigned uName, const BYTE* pBytes, UINT iLength);
void ForgetWireframeOf(GlContext* pGl, unsigned uName);
void DestroyWireframe(GlContext* pGl);
void AsLineList(GlContext* pGl, DrawCall* pCall);

// GlText.cpp
bool CreateTextPath(GlContext* pGl);
// Text positions are in back-buffer pixels: after the back buffer's size.
void SizeTextPath(GlContext* pGl);
void DestroyTextPath(GlContext* pGl);
// Draws the gathered text; every call that must see it calls this first.
void FlushText(GlContext* pGl);

} // namespace platform::gl
