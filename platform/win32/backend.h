// The seam between our own Win32 layer (window_core.cpp, kernel.cpp) and the backend that
// gives it a real or scripted screen, input, clock and dialog. Each backend (sdl/, scripted/)
// defines every Backend* function once; the core calls them and nothing else of the backend.
// The sound device's player has its own half of the seam: sound_backend.h.
#pragma once

#include <cstdint>

#include "platform/win32/win32_api.h"

// Opens the program's one native window, hidden, borderless and always on top, at (x, y) in
// screen coordinates. On failure prints one line on stderr saying why and returns false.
bool BackendCreateWindow(int x, int y, int width, int height, const char* title);
void BackendShowWindow();
void BackendMoveWindow(int x, int y);
void BackendDestroyWindow();

// Turns pending native events into messages (OwnPostMessage, OwnInvalidateWindow).
void BackendPumpEvents();

// SM_CXSCREEN / SM_CYSCREEN of the primary display; 0 for anything else.
int BackendSystemMetric(int index);

// Shows a top-down block of 0x00RRGGBB pixels with its top-left at (x, y) of the client area.
// pitch: pixels per row of `pixels`; 0 repeats the one row (a solid block).
void BackendPresent(int x, int y, int width, int height, const uint32_t* pixels, int pitch);

// A modal warning box; returns when dismissed, with the button's id.
int BackendMessageBox(const char* text, const char* caption, unsigned type);

// The system time in 100-nanosecond units since 1601-01-01 (FILETIME's scale).
uint64_t BackendFileTimeNow();

void BackendSleep(DWORD milliseconds);

// Offered to backends by the core.
void OwnPostMessage(UINT message, WPARAM wParam, LPARAM lParam);  // to the window, if it exists
void OwnInvalidateWindow();                                       // an expose: WM_PAINT follows
bool OwnWindowClassHasDoubleClicks();
