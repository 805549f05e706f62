// The GL context: made on the program's window (or a hidden one of its own
// for the offscreen backend), checked for OpenGL 3.3 core and GLSL 3.30, with
// the target the scene draws into: colour plus a 16-bit depth attachment of
// the back buffer's size, so depth precision is the same under every driver.

#include <SDL.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "platform/GlContext.h"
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

// The offscreen backend may draw with no window of the program's: the context
// then needs a hidden window of its own.
bool MakeHiddenWindow(GlContext* pGl, platform::Backend eBackend)
{
    if (eBackend != platform::Backend::Offscreen || !platform::AcquireVideo(eBackend, kWho))
        return false;
    gl::RequestContextAttributes();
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

// Why the driver refused 3.3 core, for the message: what it offers instead,
// from a context of any kind. Mesa's shading-language override caps what a
// core context may be while a compatibility one still reports the full
// versions, so where the OpenGL offered is new enough, the override is named.
const char* RefusalReason(SDL_Window* pWindow)
{
    static char szReason[256];
    std::snprintf(szReason, sizeof szReason, "%s", SDL_GetError());
    SDL_GL_ResetAttributes();
    SDL_GLContext pAny = SDL_GL_CreateContext(pWindow);
    if (pAny == nullptr)
        return szReason;
    const char* szVersion = reinterpret_cast<const char*>(glGetString(GL_VERSION));
    const bool bGlEnough = epoxy_is_desktop_gl() && epoxy_gl_version() >= 33;
    const char* szGlsl = std::getenv("MESA_GLSL_VERSION_OVERRIDE");
    const int iGlsl = szGlsl != nullptr ? std::atoi(szGlsl) : 330;
    if (bGlEnough && iGlsl < 330)
        std::snprintf(szReason, sizeof szReason,
                      "GLSL 3.30 is needed; the driver offers GLSL %d.%02d "
                      "(MESA_GLSL_VERSION_OVERRIDE=%s)",
                      iGlsl / 100, iGlsl % 100, szGlsl);
    else
    {
        std::size_t n = std::strlen(szReason);
        std::snprintf(szReason + n, sizeof szReason - n, " (the driver offers OpenGL %s)",
                      szVersion != nullptr ? szVersion : "unknown");
    }
    SDL_GL_MakeCurrent(pWindow, nullptr);
    SDL_GL_DeleteContext(pAny);
    return szReason;
}

bool MakeContext(GlContext* pGl)
{
    gl::RequestContextAttributes();
    pGl->pContext = SDL_GL_CreateContext(pGl->pWindow);
    if (pGl->pContext == nullptr)
    {
        std::fprintf(stderr, "%s: no OpenGL 3.3 core context: %s\n", kWho,
                     RefusalReason(pGl->pWindow));
        return false;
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

bool CreateTarget(GlContext* pGl)
{
    pGl->uFramebuffer = gl::Generate(glGenFramebuffers);
    pGl->uColour = gl::Generate(glGenRenderbuffers);
    pGl->uDepth = gl::Generate(glGenRenderbuffers);
    glBindRenderbuffer(GL_RENDERBUFFER, pGl->uColour);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, pGl->iWidth, pGl->iHeight);
    glBindRenderbuffer(GL_RENDERBUFFER, pGl->uDepth);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT16, pGl->iWidth, pGl->iHeight);
    glBindFramebuffer(GL_FRAMEBUFFER, pGl->uFramebuffer);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, pGl->uColour);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, pGl->uDepth);
    return glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
}

bool CreateSceneProgram(GlContext* pGl)
{
    pGl->uSceneProgram = gl::LinkProgram(gl::kSceneVertexSource, gl::kSceneFragmentSource);
    if (pGl->uSceneProgram == 0)
        return false;
    pGl->iWorldViewProjection = glGetUniformLocation(pGl->uSceneProgram, "uWorldViewProjection");
    pGl->iLighting = glGetUniformLocation(pGl->uSceneProgram, "uLighting");
    pGl->iHasTexture = glGetUniformLocation(pGl->uSceneProgram, "uHasTexture");
    pGl->iStage = glGetUniformLocation(pGl->uSceneProgram, "uStage");
    glUseProgram(pGl->uSceneProgram);
    glUniform1i(glGetUniformLocation(pGl->uSceneProgram, "uTexture"), 0);
    glUseProgram(0);
    pGl->uSceneVao = gl::Generate(glGenVertexArrays);
    return true;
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
    platform::ApplySwapInterval();
}

} // namespace

namespace gl
{

void RequestContextAttributes()
{
    SDL_GL_ResetAttributes();
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 0);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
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
    SetFixedState(pGl);
    BypassCacheFromEnvironment();
    *ppGl = pGl;
    return S_OK;
}

void DestroyContext(GlContext* pGl)
{
    if (pGl->pContext != nullptr)
    {
        MakeCurrent(pGl);
        DestroyTextPath(pGl);
        glDeleteVertexArrays(1, &pGl->uSceneVao);
        glDeleteProgram(pGl->uSceneProgram);
        glDeleteRenderbuffers(1, &pGl->uDepth);
        glDeleteRenderbuffers(1, &pGl->uColour);
        glDeleteFramebuffers(1, &pGl->uFramebuffer);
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
    if (SDL_GL_GetCurrentContext() != pGl->pContext)
        SDL_GL_MakeCurrent(pGl->pWindow, pGl->pContext);
}

void ReleaseCurrent(GlContext* pGl)
{
    SDL_GL_MakeCurrent(pGl->pWindow, nullptr);
}

void SwapBuffers(GlContext* pGl)
{
    SDL_GL_SwapWindow(pGl->pWindow);
}

SDL_Window* WindowOf(GlContext* pGl)
{
    return pGl->pWindow;
}

int MaxTextureSize(GlContext* pGl)
{
    return pGl->iMaxTextureSize;
}

} // namespace gl
