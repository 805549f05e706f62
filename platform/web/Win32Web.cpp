// The native half of the window layer in a browser page (Windowing.cpp keeps
// the rest). The window is the page's canvas; the keys come from the page's
// key events, the clock from the page's, and the message box is a dialog in
// the page that waits for its OK. The page (skerry.html) provides
// Module.skerry, which these calls drive.

#include <emscripten.h>
#include <emscripten/html5.h>

#include <cstring>

#include "platform/window/WindowNative.h"

namespace
{

constexpr const char* kCanvas = "#canvas";

bool g_abDown[256];
bool g_bListening = false;
bool g_bFramePresented = false;

struct KeyName
{
    const char* szCode; // KeyboardEvent.code
    int nVirtKey;
};

constexpr KeyName kKeys[] = {{"Escape", VK_ESCAPE},    {"Space", VK_SPACE},
                             {"ArrowLeft", VK_LEFT},   {"ArrowUp", VK_UP},
                             {"ArrowRight", VK_RIGHT}, {"ArrowDown", VK_DOWN}};

// The program's keys are taken from the page, so arrows and Space do not
// scroll it; every other key keeps its meaning to the browser, and so does
// one of the program's pressed with Ctrl, Alt or Meta (Alt+Left goes back).
// A key-up is always the program's: a key it holds must not stay held.
EM_BOOL OnKey(int iEventType, const EmscriptenKeyboardEvent* pEvent, void* /*pUser*/)
{
    const bool bDown = iEventType == EMSCRIPTEN_EVENT_KEYDOWN;
    if (bDown && (pEvent->ctrlKey || pEvent->altKey || pEvent->metaKey))
        return EM_FALSE;
    for (const KeyName& key : kKeys)
        if (std::strcmp(pEvent->code, key.szCode) == 0)
        {
            g_abDown[key.nVirtKey] = bDown;
            return EM_TRUE;
        }
    return EM_FALSE;
}

// A key held while the page loses the focus never sends its key-up.
EM_BOOL OnBlur(int /*iEventType*/, const EmscriptenFocusEvent* /*pEvent*/, void* /*pUser*/)
{
    std::memset(g_abDown, 0, sizeof g_abDown);
    return EM_FALSE;
}

EM_JS(void, PageShowCanvas, (const char* szTitle, int bShown),
      { Module.skerry.showWindow(szTitle ? UTF8ToString(szTitle) : null, !!bShown); });

EM_JS(int, PageTakeClose, (), { return Module.skerry.takeClose() ? 1 : 0; });

EM_ASYNC_JS(void, PageMessageBox, (const char* szCaption, const char* szText),
            { await Module.skerry.messageBox(UTF8ToString(szCaption), UTF8ToString(szText)); });

// The browser paints the canvas and delivers the page's events only while the
// program is not running: once a frame is presented, the program waits for
// the page's next frame.
EM_ASYNC_JS(void, PageNextFrame, (), { await Module.skerry.nextFrame(); });

} // namespace

namespace platform::window::native
{

// The canvas is the client area: the page draws no frame around it.
bool CreateWindow(LPCSTR szTitle, int /*x*/, int /*y*/, int nWidth, int nHeight,
                  const WindowOptions& /*options*/, int* pClientWidth, int* pClientHeight)
{
    if (emscripten_set_canvas_element_size(kCanvas, nWidth, nHeight) != EMSCRIPTEN_RESULT_SUCCESS)
        return false;
    if (!g_bListening)
    {
        emscripten_set_keydown_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, nullptr, EM_TRUE, OnKey);
        emscripten_set_keyup_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, nullptr, EM_TRUE, OnKey);
        emscripten_set_blur_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, nullptr, EM_TRUE, OnBlur);
        g_bListening = true;
    }
    PageShowCanvas(szTitle, 0);
    *pClientWidth = nWidth;
    *pClientHeight = nHeight;
    return true;
}

void ShowWindow()
{
    PageShowCanvas(nullptr, 1);
}

void HideWindow()
{
    PageShowCanvas(nullptr, 0);
}

void DestroyWindow()
{
    PageShowCanvas(nullptr, 0);
}

void ClientSize(int* pWidth, int* pHeight)
{
    emscripten_get_canvas_element_size(kCanvas, pWidth, pHeight);
}

// The page scales the canvas for the display itself: its drawing buffer is
// the program's pixels.
void DrawableSize(int* pWidth, int* pHeight)
{
    ClientSize(pWidth, pHeight);
}

// The GL context finds the page's canvas by its name.
NativeSurface* Surface()
{
    return nullptr;
}

void PumpEvents()
{
    if (g_bFramePresented)
    {
        g_bFramePresented = false;
        PageNextFrame();
    }
    if (PageTakeClose())
        PostClose();
}

// A page's canvas is always there to draw on; the browser itself stops
// handing out frames while the tab is hidden.
bool IsWindowUnseen()
{
    return false;
}

void WaitForEvent() {}

// The page's loop never waits in an event wait of its own.
void WakeEventWait() {}

bool IsKeyDown(int nVirtKey)
{
    return nVirtKey >= 0 && nVirtKey < 256 && g_abDown[nVirtKey];
}

// performance.now(): milliseconds since the page began, never going back.
DWORD TickCount()
{
    return static_cast<DWORD>(static_cast<unsigned long long>(emscripten_get_now()));
}

void ShowMessageBox(HWND /*hParent*/, const char* szCaption, const char* szText)
{
    PageMessageBox(szCaption, szText);
}

void FrameShown()
{
    g_bFramePresented = true;
}

} // namespace platform::window::native
