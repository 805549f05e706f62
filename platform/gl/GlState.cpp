// The GL state cache and the counts of GL names made and of states sent. A
// state is applied only where it differs from what GL was last told, unless
// SKERRY_NO_STATE_CACHE=1 (or the seam) makes every draw set it all, to show
// that the cache changes no pixel.

#include <cstdlib>
#include <cstring>

#include "platform/gl/GlContext.h"

namespace platform::gl
{
namespace
{

// Set by the program's thread, read by render threads.
std::atomic<bool> g_bBypassCache{false};
std::atomic<int> g_iGlObjectsMade{0}; // names made by every device so far; none per frame
std::atomic<int> g_iStatesSent{0};    // states the cache let through, by every device so far

} // namespace

GLuint Counted(GLuint uName)
{
    ++g_iGlObjectsMade;
    return uName;
}

GLuint Generate(void (*pfnGenerate)(GLsizei, GLuint*))
{
    GLuint uName = 0;
    pfnGenerate(1, &uName);
    return Counted(uName);
}

bool CacheBypassed()
{
    return g_bBypassCache;
}

void BypassCacheFromEnvironment()
{
    if (const char* szBypass = std::getenv("SKERRY_NO_STATE_CACHE"))
        if (std::strcmp(szBypass, "1") == 0)
            g_bBypassCache = true;
}

bool Sends(bool bAsApplied)
{
    if (bAsApplied && !g_bBypassCache)
        return false;
    g_iStatesSent.fetch_add(1, std::memory_order_relaxed);
    return true;
}

bool Differs(int& iApplied, int iWanted)
{
    if (!Sends(iApplied == iWanted))
        return false;
    iApplied = iWanted;
    return true;
}

bool Differs(GLuint& uApplied, GLuint uWanted)
{
    if (!Sends(uApplied == uWanted))
        return false;
    uApplied = uWanted;
    return true;
}

void ApplyCapability(int& iApplied, GLenum eCapability, bool bOn)
{
    if (Differs(iApplied, bOn ? 1 : 0))
        (bOn ? glEnable : glDisable)(eCapability);
}

void ApplyPolygonMode(GlContext* pGl, int iMode)
{
    if (Differs(pGl->applied.iPolygonMode, iMode))
        api::PolygonMode(static_cast<GLenum>(iMode));
}

void ApplyCull(GlContext* pGl, int iFace)
{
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
    if (Differs(pGl->applied.uTexture, uTexture))
        glBindTexture(GL_TEXTURE_2D, uTexture);
}

void BypassStateCache(bool bOn)
{
    g_bBypassCache = bOn;
}

int GlObjectsCreated()
{
    return g_iGlObjectsMade;
}

int StatesSent()
{
    return g_iStatesSent.load(std::memory_order_relaxed);
}

} // namespace platform::gl
