#pragma once
// Game controllers through SDL's game-controller API, read as the keys they
// stand for, for the window layer's native half (Win32Sdl.cpp): the d-pad and
// the left stick are the cursor keys, held while held; the south button
// (A, Cross) is Space and Back (Select) is Escape, each press seen by the
// polls of exactly one frame. Controllers come and go while the program runs.
// No SDL header comes in through here.

union SDL_Event;

namespace platform::desktop::pad
{

// Left stick travel, of 32767, that still reads as centred: a stick at rest
// is seldom exactly at 0.
inline constexpr int kDeadZone = 8000;

// With SDL's video: the controllers already plugged in arrive as events of
// their own at the next pump. Without SDL's controller support the keyboard
// alone is read.
void Start();
void Stop();
// Every event the window half pumps: controllers added and removed, presses.
void Handle(const SDL_Event& event);
// After each pump's events: the press shown since the last frame went out
// is spent, and the next one waiting is shown.
void Advance();
// A frame went to the window: the press its polls saw has been seen.
void FrameShown();
// Whether a controller holds the virtual key, or shows a press of it.
bool IsKeyDown(int nVirtKey);

} // namespace platform::desktop::pad
