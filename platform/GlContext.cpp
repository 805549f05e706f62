// The GL context: made on the program's window (or a hidden one of its own
// for the offscreen backend), checked for OpenGL 3.3 core and GLSL 3.30. The
// depth buffer the scene draws with has exactly 16 bits under every driver:
// the window's own where GLX gives one so (GlxContext.cpp), else our own
// target's, a colour plus a 16-bit depth attachment of the back buffer's size.

#include <SDL.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "platform/CommandLine.h"
#include "platform/GlContext.h"
#include "platform/GlxContext.h"
#include "platform/Window.h"

namespace
{

constexpr const char* kWho = "IDirect3D8::CreateDevice";

GLuint CompileShader(GLenum eType, const char* szSource)
{
    GLuint uShader = gl::Counted(glCreateShader(eType));
    glShaderSource(uShader, 1, &szSource, nullptr);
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

// What SDL's own GL windows and contexts are made with: OpenGL 3.3 core,
// double-buffered, and no depth buffer, since the scene's depth is then in
// our own target.
void RequestSdlAttributes()
{
    SDL_GL_ResetAttributes();
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 0);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
}

// The offscreen backend may draw with no window of the program's: the context
// then needs a hidden window of its own.
bool MakeHiddenWindow(GlContext* pGl, platform::Backend eBackend)
{
    if (eBackend != platform::Backend::Offscreen || !platform::AcquireVideo(eBackend, kWho))
        return false;
    RequestSdlAttributes();
    pGl->pWindow = SDL_CreateWindow("", 0, 0, pGl->iWidth, pGl->iHeight,
                                    SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
    if (pGl->pWindow == nullptr)
    {
        std::fprintf(stderr, "%s: no window for the context: %s\n", kWho, SDL_GetError());
        platform::ReleaseVideo();
        return false;
    }
    pGl->bOwnsWindow = true;
    return true;
}

// Why SDL could not make 3.3 core: its error, and what a context of any kind
// offers instead.
const char* RefusalReason(SDL_Window* pWindow)
{
    static char szReason[256];
    std::snprintf(szReason, sizeof szReason, "%s", SDL_GetError());
    SDL_GL_ResetAttributes();
    SDL_GLContext pAny = SDL_GL_CreateContext(pWindow);
    if (pAny == nullptr)
        return szReason;
    gl::ExplainRefusal(szReason, sizeof szReason);
    SDL_GL_MakeCurrent(pWindow, nullptr);
    SDL_GL_DeleteContext(pAny);
    return szReason;
}

bool MakeContext(GlContext* pGl)
{
    if (glx::MadeFor(pGl->pWindow))
    {
        char szWhy[256];
        pGl->pGlx = glx::CreateContext(pGl->pWindow, szWhy, sizeof szWhy);
        if (pGl->pGlx == nullptr)
        {
            std::fprintf(stderr, "%s: no OpenGL 3.3 core context: %s\n", kWho, szWhy);
            return false;
        }
    }
    else
    {
        RequestSdlAttributes();
        pGl->pContext = SDL_GL_CreateContext(pGl->pWindow);
        if (pGl->pContext == nullptr)
        {
            std::fprintf(stderr, "%s: no OpenGL 3.3 core context: %s\n", kWho,
                         RefusalReason(pGl->pWindow));
            return false;
        }
    }
    gl::Counted(0);
    gl::MakeCurrent(pGl);
    return true;
}

// A context may be made and still lack what the programs need: an older GL
// under a newer name, or a shading language held back by the driver.
bool CheckVersions()
{
    const char* szVersion = reinterpret_cast<const char*>(glGetString(GL_VERSION));
    int iVersion = epoxy_gl_version();
    if (!epoxy_is_desktop_gl() || iVersion < 33)
    {
        std::fprintf(stderr, "%s: OpenGL 3.3 core is needed; the driver offers %d.%d (%s)\n", kWho,
                     iVersion / 10, iVersion % 10, szVersion != nullptr ? szVersion : "unknown");
        return false;
    }
    int iGlsl = epoxy_glsl_version();
    if (iGlsl < 330)
    {
        const char* szGlsl =
            reinterpret_cast<const char*>(glGetString(GL_SHADING_LANGUAGE_VERSION));
        std::fprintf(stderr,
                     "%s: GLSL 3.30 is needed; the driver's OpenGL %d.%d offers only GLSL %d.%02d "
                     "(%s)\n",
                     kWho, iVersion / 10, iVersion % 10, iGlsl / 100, iGlsl % 100,
                     szGlsl != nullptr ? szGlsl : "unknown");
        return false;
    }
    return true;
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
    if (pGl->pGlx == nullptr)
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
    // The loop renders as fast as it can, unless --vsync asks to wait for the display.
    const int iInterval = platform::WantsVsync() ? 1 : 0;
    if (!gl::SetSwapInterval(pGl, iInterval) && iInterval != 0)
        std::fprintf(stderr,
                     "%s: --vsync: the GL driver cannot wait for the display; frames are shown "
                     "as fast as they come\n",
                     platform::kProgramName);
    int iWindowWidth = pGl->iWidth, iWindowHeight = pGl->iHeight;
    if (pGl->bShows)
        SDL_GetWindowSize(pGl->pWindow, &iWindowWidth, &iWindowHeight);
    gl::ChooseTarget(pGl, iWindowWidth, iWindowHeight);
}

} // namespace

namespace gl
{

unsigned PrepareWindow(platform::Backend eBackend)
{
    if (eBackend == platform::Backend::Window && glx::PrepareWindow())
        return 0;
    RequestSdlAttributes();
    return SDL_WINDOW_OPENGL;
}

void WindowMade(SDL_Window* pWindow)
{
    glx::WindowMade(pWindow);
}

void WindowGone(SDL_Window* pWindow)
{
    glx::WindowGone(pWindow);
}

void ExplainRefusal(char* szReason, std::size_t nSize)
{
    const char* szVersion = reinterpret_cast<const char*>(glGetString(GL_VERSION));
    const bool bGlEnough = epoxy_is_desktop_gl() && epoxy_gl_version() >= 33;
    // Mesa's shading-language override caps what a core context may be while
    // a compatibility one still reports the full versions, so where the
    // OpenGL offered is new enough, the override is named.
    const char* szGlsl = std::getenv("MESA_GLSL_VERSION_OVERRIDE");
    const int iGlsl = szGlsl != nullptr ? std::atoi(szGlsl) : 330;
    if (bGlEnough && iGlsl < 330)
        std::snprintf(szReason, nSize,
                      "GLSL 3.30 is needed; the driver offers GLSL %d.%02d "
                      "(MESA_GLSL_VERSION_OVERRIDE=%s)",
                      iGlsl / 100, iGlsl % 100, szGlsl);
    else
    {
        std::size_t n = std::strlen(szReason);
        std::snprintf(szReason + n, nSize - n, " (the driver offers OpenGL %s)",
                      szVersion != nullptr ? szVersion : "unknown");
    }
}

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

HRESULT CreateContext(platform::Backend eBackend, SDL_Window* pWindow, int iWidth, int iHeight,
                      GlContext** ppGl)
{
    *ppGl = nullptr;
    GlContext* pGl = new (std::nothrow) GlContext();
    if (pGl == nullptr)
        return E_OUTOFMEMORY;
    pGl->iWidth = iWidth;
    pGl->iHeight = iHeight;
    pGl->pWindow = pWindow;
    pGl->bShows = pWindow != nullptr && eBackend == platform::Backend::Window;
    if (pWindow == nullptr && !MakeHiddenWindow(pGl, eBackend))
    {
        delete pGl;
        return D3DERR_NOTAVAILABLE;
    }
    if (!MakeContext(pGl) || !CheckVersions())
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

void DestroyContext(GlContext* pGl)
{
    if (pGl->pContext != nullptr || pGl->pGlx != nullptr)
    {
        MakeCurrent(pGl);
        DestroyTextPath(pGl);
        for (SceneProgram& program : pGl->aScenePrograms)
            glDeleteProgram(program.uProgram);
        glDeleteVertexArrays(1, &pGl->uSceneVao);
        glDeleteRenderbuffers(1, &pGl->uDepth);
        glDeleteRenderbuffers(1, &pGl->uColour);
        glDeleteFramebuffers(1, &pGl->uFramebuffer);
    }
    if (pGl->pGlx != nullptr)
        glx::DestroyContext(pGl->pGlx);
    if (pGl->pContext != nullptr)
    {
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
    if (pGl->pGlx != nullptr)
        glx::MakeCurrent(pGl->pGlx);
    else if (SDL_GL_GetCurrentContext() != pGl->pContext)
        SDL_GL_MakeCurrent(pGl->pWindow, pGl->pContext);
}

void ReleaseCurrent(GlContext* pGl)
{
    if (pGl->pGlx != nullptr)
        glx::ReleaseCurrent(pGl->pGlx);
    else
        SDL_GL_MakeCurrent(pGl->pWindow, nullptr);
}

void SwapBuffers(GlContext* pGl)
{
    if (pGl->pGlx != nullptr)
        glx::SwapBuffers(pGl->pGlx);
    else
        SDL_GL_SwapWindow(pGl->pWindow);
}

bool SetSwapInterval(GlContext* pGl, int iInterval)
{
    if (pGl->pGlx != nullptr)
        return glx::SetSwapInterval(pGl->pGlx, iInterval);
    return SDL_GL_SetSwapInterval(iInterval) == 0;
}

SDL_Window* WindowOf(GlContext* pGl)
{
    return pGl->pWindow;
}

int MaxTextureSize(GlContext* pGl)
{
    return pGl->iMaxTextureSize;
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

} // namespace gl
