#pragma once
// The one place that says where the GL entry points come from, and the one
// place where the two GL dialects we draw with part ways: OpenGL 3.3 core on
// the desktop, WebGL2 (OpenGL ES 3.0 as a browser allows it) in the page.
// The GL files call these instead of the calls that differ.

#ifdef __EMSCRIPTEN__
#include <GLES3/gl3.h>
#else
#include <epoxy/gl.h>
#endif

#include <cstdint>

namespace platform::gl::api
{

#ifdef __EMSCRIPTEN__

// Put before each program's source.
inline constexpr const char* kShaderPrologue = "#version 300 es\n"
                                               "precision highp float;\n"
                                               "precision highp int;\n"
                                               "#define BGRA(c) ((c).bgra)\n";
// WebGL2 has no polygon mode: a wireframe draw reaches GL as a line list
// (see LineLists.h), so every draw here fills.
inline constexpr bool kPolygonModes = false;
// Named by the shared code only; PolygonMode takes them and does nothing.
inline constexpr GLenum kPointMode = 0x1B00;
inline constexpr GLenum kLineMode = 0x1B01;
inline constexpr GLenum kFillMode = 0x1B02;
// WebGL2 types a buffer by the first target it is bound to, and an index
// buffer may never be bound as anything else.
inline constexpr bool kBufferTypedByFirstBinding = true;
// Neither BGRA vertex attributes nor BGRA read-backs exist: colours are read
// as R, G, B, A and swapped (BGRA in the shader, SwapRedBlue on the pixels).
inline constexpr GLint kColourComponents = 4;
inline constexpr GLenum kReadFormat = GL_RGBA;
inline constexpr bool kReadSwapsRedBlue = true;
// No draw starts at a base vertex: the attributes start there instead.
inline constexpr bool kBaseVertexDraws = false;

inline void ClearDepth(float fZ)
{
    glClearDepthf(fZ);
}

inline void PolygonMode(GLenum /*eMode*/) {}

inline void DrawElementsBaseVertex(GLenum eMode, GLsizei iCount, const void* pFirst,
                                   GLint /*iBaseVertex*/)
{
    glDrawElements(eMode, iCount, GL_UNSIGNED_SHORT, pFirst);
}

#else

inline constexpr const char* kShaderPrologue = "#version 330 core\n"
                                               "#define BGRA(c) (c)\n";
inline constexpr bool kPolygonModes = true;
inline constexpr GLenum kPointMode = GL_POINT;
inline constexpr GLenum kLineMode = GL_LINE;
inline constexpr GLenum kFillMode = GL_FILL;
inline constexpr bool kBufferTypedByFirstBinding = false;
// The packed colour's bytes in memory are blue, green, red, alpha.
inline constexpr GLint kColourComponents = GL_BGRA;
// Bytes blue, green, red, alpha are the packed 0xAARRGGBB word.
inline constexpr GLenum kReadFormat = GL_BGRA;
inline constexpr bool kReadSwapsRedBlue = false;
inline constexpr bool kBaseVertexDraws = true;

inline void ClearDepth(float fZ)
{
    glClearDepth(fZ);
}

inline void PolygonMode(GLenum eMode)
{
    glPolygonMode(GL_FRONT_AND_BACK, eMode);
}

inline void DrawElementsBaseVertex(GLenum eMode, GLsizei iCount, const void* pFirst,
                                   GLint iBaseVertex)
{
    glDrawElementsBaseVertex(eMode, iCount, GL_UNSIGNED_SHORT, pFirst, iBaseVertex);
}

#endif

// 0xAABBGGRR and 0xAARRGGBB into each other.
inline std::uint32_t SwapRedBlue(std::uint32_t dw)
{
    return (dw & 0xFF00FF00u) | ((dw & 0xFFu) << 16) | ((dw >> 16) & 0xFFu);
}

} // namespace platform::gl::api

namespace platform::gl
{

// Mesa stores a window's own buffer top row first. A framebuffer object made
// to do the same rasterises exactly as the window does: the same pixel wins
// an edge that falls on a pixel centre, so our own target and the window
// show the same frame to the bit. Where the driver cannot (WebGL2 never can),
// the target keeps GL's usual order. Called with the target bound.
inline void StoreTopRowFirst()
{
#ifndef __EMSCRIPTEN__
    if (epoxy_has_gl_extension("GL_MESA_framebuffer_flip_y") &&
        (epoxy_gl_version() >= 43 || epoxy_has_gl_extension("GL_ARB_framebuffer_no_attachments")))
        glFramebufferParameteri(GL_FRAMEBUFFER, GL_FRAMEBUFFER_FLIP_Y_MESA, GL_TRUE);
#endif
}

} // namespace platform::gl
