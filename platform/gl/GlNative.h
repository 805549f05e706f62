#pragma once
// The GL backend's native contract: everything a port implements to give the
// backend an OpenGL 3.3 core (or WebGL2) context and show its frames. The
// shared half, gl/Gl*.cpp, is the one caller: no other layer reaches
// platform::gl::native (a render thread makes a context current through
// gl/Gl.h). desktop/GlContextSdl.cpp implements it over SDL2 and GLX,
// web/GlContextWeb.cpp over WebGL2 on the page's canvas.
//
// A native half keeps what it has of a context in a NativeContext of its own
// definition, which the GlContext record (GlContext.h) holds as pNative and
// never opens; of the record it reads the surface it is made on (pSurface:
// the window layer's, handed on unopened, or null), the back buffer's size
// and bVsync. At the end: what the GL backend offers a native half.

#include <cstddef>

#include "platform/api/Backend.h"
#include "platform/gl/GlContext.h"

namespace platform::gl::native
{

// ---- Making and ending a context

// The context itself, made on pGl->pSurface (or, with none, where the backend
// draws: a hidden surface of the native half's own for the offscreen backend,
// the page's canvas) and left current, or false with the cause on stderr.
bool OpenContext(GlContext* pGl, Backend eBackend);
// A context for pPeer (made by the caller, on pFirst's surface) sharing
// pFirst's objects, so that two frames may be in flight; false with the
// reason in szWhy where the native half cannot share.
bool OpenPeerContext(GlContext* pPeer, GlContext* pFirst, char* szWhy, std::size_t nWhy);
// Frees whatever OpenContext or OpenPeerContext got to.
void CloseContext(GlContext* pGl);
// OpenContext got as far as a context, which may be made current.
bool IsContextOpen(GlContext* pGl);

// ---- Threads

// A context is current on one thread at a time: the render thread's, or the
// program's before it starts and after it ends.
void MakeCurrent(GlContext* pGl);
void ReleaseCurrent(GlContext* pGl);
// A render thread's last call: the context is no longer current on it, and
// what the context's library kept for the thread is freed.
void LeaveThread(GlContext* pGl);

// ---- The window a frame is shown in

// The window's own buffer was made to draw frames straight into (a
// configuration chosen for it), so its depth is worth asking.
bool WindowBufferMayServe(GlContext* pGl);
// The size of the window's drawable now, in its pixels.
void WindowSize(GlContext* pGl, int* pWidth, int* pHeight);
// Shows what was drawn into the window's back buffer.
void SwapBuffers(GlContext* pGl);

} // namespace platform::gl::native

// ---- What the GL backend offers its native half
//
// Of GlContext.h: Counted, by which a native half counts the context it makes
// as a GL object (the shared half counts every name it makes), and
// kCreateDevice, the call its failures are reported under.
