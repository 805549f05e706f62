#pragma once
// What the browser backend's files tell one another.

namespace page
{

// A frame was handed to the canvas: the program gives the browser its turn
// at the next message pump, so the page paints it and delivers its events.
void FramePresented();

// Line lists made for wireframe draws so far; a steady frame makes none.
int LineListsMade();

} // namespace page
