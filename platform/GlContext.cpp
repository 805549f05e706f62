// The GL context with the target the scene draws into: colour plus a 16-bit
// depth attachment of the back buffer's size, so depth precision is the same
// under every driver. The context itself comes from GlContextSdl.cpp on the
// desktop and web/GlContextWeb.cpp in the browser.

#include <cstdio>
#include <new>

#include "platform/GlContext.h"

namespace
{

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
        std::fprintf(stderr, "%s: a shader does not compile: %s\n", gl::kCreateDevice, szLog);
        glDeleteShader(uShader);
        return 0;
    }
    return uShader;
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
}

} // namespace

namespace gl
{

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
            std::fprintf(stderr, "%s: a shader program does not link\n", kCreateDevice);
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
    if (!OpenContext(pGl, eBackend))
    {
        DestroyContext(pGl);
        return D3DERR_NOTAVAILABLE;
    }
    if (!CreateTarget(pGl) || !CreateSceneProgram(pGl) || !CreateTextPath(pGl))
    {
        std::fprintf(stderr, "%s: the render target or the shaders could not be made\n",
                     kCreateDevice);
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
    }
    CloseContext(pGl);
    delete pGl;
}

int MaxTextureSize(GlContext* pGl)
{
    return pGl->iMaxTextureSize;
}

} // namespace gl
