#pragma once
// The one place that says where the GL entry points come from, and what
// differs between the GL versions and drivers we run on.

#include <epoxy/gl.h>

namespace gl
{

// Mesa stores a window's own buffer top row first. A framebuffer object made
// to do the same rasterises exactly as the window does: the same pixel wins
// an edge that falls on a pixel centre, so our own target and the window
// show the same frame to the bit. Where the driver cannot, the target keeps
// GL's usual order. Called with the target bound.
inline void StoreTopRowFirst()
{
    if (epoxy_has_gl_extension("GL_MESA_framebuffer_flip_y") &&
        (epoxy_gl_version() >= 43 || epoxy_has_gl_extension("GL_ARB_framebuffer_no_attachments")))
        glFramebufferParameteri(GL_FRAMEBUFFER, GL_FRAMEBUFFER_FLIP_Y_MESA, GL_TRUE);
}

} // namespace gl
