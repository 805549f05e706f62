// The GL context's shared half: the target the scene draws into (colour plus
// a 16-bit depth attachment of the back buffer's size, so depth precision is
// the same under every driver), the programs and the fixed states. The
// context itself comes from GlContextSdl.cpp on the desktop (where the
// window's own buffer serves instead when GLX gives it exactly 16 depth bits)
// and web/GlContextWeb.cpp in the browser.

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "platform/gl/GlContext.h"
#include "platform/gl/GlNative.h"

namespace platform::gl
{
namespace
{

constexpr const char* kWho = gl::kCreateDevice;

GLuint CompileShader(GLenum eType, const char* szSource)
{
    GLuint uShader = gl::Counted(glCreateShader(eType));
    const char* const aszParts[2] = {gl::api::kShaderPrologue, szSource};
    glShaderSource(uShader, 2, aszParts, nullptr);
    glCompileShader(uShader);
    GLint iOk = GL_FALSE;
    glGetShaderiv(uShader, GL_COMPILE_STATUS, &iOk);
    if (iOk != GL_TRUE)
    {
        char szLog[1024] = "";
        glGetShaderInfoLog(uShader, sizeof szLog, nullptr, szLog);
        std::fprintf(stderr, "%s: a shader does not compile: %s\n", kWho, szLog);
        glDeleteShader(uShader);
        return 0;
    }
    return uShader;
}

// Our own target is made in every case: a window may later be resized away
// from the back buffer's size, and a frame cannot wait for GL objects then.
bool CreateTarget(GlContext* pGl)
{
    pGl->uFramebuffer = gl::Generate(glGenFramebuffers);
    pGl->uColour = gl::Generate(glGenRenderbuffers);
    pGl->uDepth = gl::Generate(glGenRenderbuffers);
    gl::SizeTarget(pGl);
    glBindFramebuffer(GL_FRAMEBUFFER, pGl->uFramebuffer);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, pGl->uColour);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, pGl->uDepth);
    gl::StoreTopRowFirst();
    return glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
}

// The window's own buffer serves where it has the depth our own target has.
void CheckWindowBuffer(GlContext* pGl)
{
    if (!native::WindowBufferMayServe(pGl))
        return;
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    GLint iBits = 0;
    glGetFramebufferAttachmentParameteriv(GL_FRAMEBUFFER, GL_DEPTH,
                                          GL_FRAMEBUFFER_ATTACHMENT_DEPTH_SIZE, &iBits);
    pGl->iWindowDepthBits = iBits;
    pGl->bWindowServes = iBits == 16;
}

bool CreateSceneProgram(GlContext* pGl)
{
    pGl->uSceneVao = gl::Generate(glGenVertexArrays);
    // The program of the device's initial states, so a driver that cannot
    // build the scene's programs fails here rather than at the first draw.
    return gl::SceneProgramFor(pGl, gl::SceneVariant(RenderStates{}, false)) != nullptr;
}

// The states no draw changes, and the ones the device starts with.
void SetFixedState(GlContext* pGl)
{
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &pGl->iMaxTextureSize);
    glViewport(0, 0, pGl->iWidth, pGl->iHeight);
    glDepthFunc(GL_LEQUAL);
    glFrontFace(GL_CCW);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    glActiveTexture(GL_TEXTURE0);
    glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ZERO, GL_ONE);
    int iWindowWidth = pGl->iWidth, iWindowHeight = pGl->iHeight;
    if (pGl->bShows)
        native::WindowSize(pGl, &iWindowWidth, &iWindowHeight);
    gl::ChooseTarget(pGl, iWindowWidth, iWindowHeight);
}

bool DebugAsked()
{
    const char* szDebug = std::getenv("SKERRY_DEBUG");
    return szDebug != nullptr && szDebug[0] != '\0' && std::strcmp(szDebug, "0") != 0;
}

// Why the frames of the device are drawn one at a time, or null where a second
// context may try.
const char* OneAtATime(const GlContext* pFirst)
{
    const char* szAsked = std::getenv("SKERRY_FRAMES_IN_FLIGHT");
    if (szAsked != nullptr && std::strcmp(szAsked, "1") == 0)
        return "SKERRY_FRAMES_IN_FLIGHT=1 asks for it";
    if (!pFirst->bShows)
        return "the frames are shown in no window";
    if (pFirst->bVsync)
        return "--vsync paces them by the display";
    return nullptr;
}

// The peer's own objects: what every context of a device has for itself.
bool PreparePeer(GlContext* pPeer, GlContext* pFirst, char* szWhy, std::size_t nWhy)
{
    if (!native::OpenPeerContext(pPeer, pFirst, szWhy, nWhy))
        return false;
    if (!CreateTarget(pPeer) || !CreateSceneProgram(pPeer) || !gl::CreateTextPath(pPeer))
    {
        std::snprintf(szWhy, nWhy, "its target or its shaders could not be made");
        return false;
    }
    CheckWindowBuffer(pPeer);
    SetFixedState(pPeer);
    // Buffers are adopted when the device makes them; a steady frame makes none.
    pPeer->copies.reserve(256);
    pFirst->copies.reserve(256);
    return true;
}

} // namespace

GLuint LinkProgram(const char* szVertex, const char* szFragment)
{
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
            std::fprintf(stderr, "%s: a shader program does not link\n", kWho);
            glDeleteProgram(uProgram);
            uProgram = 0;
        }
    }
    glDeleteShader(uVertex);
    glDeleteShader(uFragment);
    return uProgram;
}

HRESULT CreateContext(platform::Backend eBackend, NativeSurface* pSurface, int iWidth, int iHeight,
                      bool bVsync, GlContext** ppGl)
{
    *ppGl = nullptr;
    GlContext* pGl = new (std::nothrow) GlContext();
    if (pGl == nullptr)
        return E_OUTOFMEMORY;
    pGl->iWidth = iWidth;
    pGl->iHeight = iHeight;
    pGl->pSurface = pSurface;
    pGl->bVsync = bVsync;
    // The window backend shows its frames: in the program's window on the
    // desktop, on the page's canvas in the browser.
    pGl->bShows = eBackend == platform::Backend::Window;
    if (!native::OpenContext(pGl, eBackend))
    {
        DestroyContext(pGl);
        return D3DERR_NOTAVAILABLE;
    }
    if (!CreateTarget(pGl) || !CreateSceneProgram(pGl) || !CreateTextPath(pGl))
    {
        std::fprintf(stderr, "%s: the render target or the shaders could not be made\n", kWho);
        DestroyContext(pGl);
        return D3DERR_NOTAVAILABLE;
    }
    CheckWindowBuffer(pGl);
    SetFixedState(pGl);
    BypassCacheFromEnvironment();
    *ppGl = pGl;
    return S_OK;
}

GlContext* CreatePeerContext(GlContext* pFirst)
{
    char szWhy[256] = "";
    GlContext* pPeer = nullptr;
    if (const char* szOne = OneAtATime(pFirst))
        std::snprintf(szWhy, sizeof szWhy, "%s", szOne);
    else if ((pPeer = new (std::nothrow) GlContext()) == nullptr)
        std::snprintf(szWhy, sizeof szWhy, "no memory for a second context");
    else
    {
        pPeer->iWidth = pFirst->iWidth;
        pPeer->iHeight = pFirst->iHeight;
        pPeer->pSurface = pFirst->pSurface;
        pPeer->bVsync = pFirst->bVsync;
        pPeer->bShows = pFirst->bShows;
        pPeer->pFirst = pFirst;
        pPeer->pPeer = pFirst;
        const bool bMade = PreparePeer(pPeer, pFirst, szWhy, sizeof szWhy);
        if (!bMade)
        {
            DestroyContext(pPeer);
            pPeer = nullptr;
        }
        native::MakeCurrent(pFirst);
        if (bMade)
        {
            pFirst->pPeer = pPeer;
            // The first frame's target, chosen before the peer came.
            int iWindowWidth = 0, iWindowHeight = 0;
            native::WindowSize(pFirst, &iWindowWidth, &iWindowHeight);
            ChooseTarget(pFirst, iWindowWidth, iWindowHeight);
        }
    }
    if (DebugAsked())
    {
        if (pPeer != nullptr)
            std::fprintf(stderr,
                         "%s: two frames in flight, each on a GL context and a drawable of its "
                         "own\n",
                         kWho);
        else
            std::fprintf(stderr, "%s: one frame at a time: %s\n", kWho, szWhy);
    }
    return pPeer;
}

void DestroyContext(GlContext* pGl)
{
    if (native::IsContextOpen(pGl))
    {
        native::MakeCurrent(pGl);
        DestroyWireframe(pGl);
        DestroyTextPath(pGl);
        for (SceneProgram& program : pGl->aScenePrograms)
            glDeleteProgram(program.uProgram);
        glDeleteVertexArrays(1, &pGl->uSceneVao);
        glDeleteRenderbuffers(1, &pGl->uDepth);
        glDeleteRenderbuffers(1, &pGl->uColour);
        glDeleteFramebuffers(1, &pGl->uFramebuffer);
    }
    native::CloseContext(pGl);
    if (pGl->pFirst != pGl)
        pGl->pFirst->pPeer = nullptr;
    delete pGl;
}

void MakeCurrent(GlContext* pGl)
{
    native::MakeCurrent(pGl);
}

void ReleaseCurrent(GlContext* pGl)
{
    native::ReleaseCurrent(pGl);
}

void LeaveThread(GlContext* pGl)
{
    native::LeaveThread(pGl);
}

void WindowSize(GlContext* pGl, int* pWidth, int* pHeight)
{
    native::WindowSize(pGl, pWidth, pHeight);
}

int MaxTextureSize(GlContext* pGl)
{
    return pGl->iMaxTextureSize;
}

NativeSurface* SurfaceOf(GlContext* pGl)
{
    return pGl->pSurface;
}

int WindowDepthBits(GlContext* pGl)
{
    return pGl->bWindowServes ? pGl->iWindowDepthBits : 0;
}

SceneProgram* SceneProgramFor(GlContext* pGl, int iVariant)
{
    SceneProgram& program = pGl->aScenePrograms[iVariant];
    if (program.uProgram != 0)
        return &program;
    if (program.bFailed)
        return nullptr;
    char szFragment[1024];
    SceneFragmentSource(iVariant, szFragment, sizeof szFragment);
    program.uProgram = LinkProgram(kSceneVertexSource, szFragment);
    if (program.uProgram == 0)
    {
        program.bFailed = true;
        return nullptr;
    }
    program.iWorldViewProjectionAt = glGetUniformLocation(program.uProgram, "uWorldViewProjection");
    program.iLightingAt = glGetUniformLocation(program.uProgram, "uLighting");
    glUseProgram(program.uProgram);
    glUniform1i(glGetUniformLocation(program.uProgram, "uTexture"), 0);
    pGl->applied.uProgram = program.uProgram;
    return &program;
}

} // namespace platform::gl
