#pragma once
// Where a frame goes in a window of another size: whole and undistorted (the
// back buffer's shape kept), centred, at the largest size the window holds;
// the rest of the window is black. No GL here, so tests read the rule itself.

namespace platform::gl
{

struct FrameRect
{
    int x = 0, y = 0; // the top left corner, rows counted down from the window's top
    int iWidth = 0, iHeight = 0;
    // Window pixels per frame pixel when the rectangle is a whole multiple of
    // the frame in both directions alike, so each frame pixel is a square of
    // them; 0 when it is not, and the frame must be filtered.
    int iWhole = 0;
};

constexpr FrameRect FitFrame(int iFrameWidth, int iFrameHeight, int iWindowWidth, int iWindowHeight)
{
    FrameRect rect;
    if (iFrameWidth <= 0 || iFrameHeight <= 0 || iWindowWidth <= 0 || iWindowHeight <= 0)
        return rect;
    const long long fw = iFrameWidth, fh = iFrameHeight, ww = iWindowWidth, wh = iWindowHeight;
    // The side that runs out first decides; the other is rounded to the
    // nearest pixel, which never passes the window's edge.
    long long w = ww, h = wh;
    if (ww * fh <= wh * fw)
        h = (ww * fh + fw / 2) / fw;
    else
        w = (wh * fw + fh / 2) / fh;
    rect.iWidth = static_cast<int>(w > 0 ? w : 1);
    rect.iHeight = static_cast<int>(h > 0 ? h : 1);
    rect.x = (iWindowWidth - rect.iWidth) / 2;
    rect.y = (iWindowHeight - rect.iHeight) / 2;
    if (rect.iWidth % iFrameWidth == 0 && rect.iHeight % iFrameHeight == 0 &&
        rect.iWidth / iFrameWidth == rect.iHeight / iFrameHeight)
        rect.iWhole = rect.iWidth / iFrameWidth;
    return rect;
}

} // namespace platform::gl
