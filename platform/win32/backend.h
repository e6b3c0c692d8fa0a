// The seam between our own Win32 layer (window_core.cpp, kernel.cpp, direct_sound.cpp) and the
// backend that gives it a screen, input, a clock and a dialog. A backend defines every Backend*
// function below once; the core calls them and nothing else of the backend. The sound device's
// player is the other half of the seam: sound_backend.h. CMake links one backend per program:
//
//   sdl/        SDL2: the Linux show (X11, Xwayland)                      sdl/sdl_backend.h
//   web/        the browser: a canvas on the page, DOM input, Web Audio    web/web_backend.h
//   recording/  the recorder: a frame-locked clock, every frame kept       recording/recording.h
//   scripted/   tests: a virtual clock, scheduled input, recorded output   scripted/scripted.h
//
// Each backend's header lists what it implements and what it leaves out. What a new one writes,
// section by section, is platform/backend_shared/backend_template.cpp; what the backends share
// beside the seams (the play clock, merged moves, virtual keys) lies in platform/backend_shared/.
// On Windows none of this exists: the program calls the real API.
#pragma once

#include <cstdint>

#include "platform/win32/win32_api.h"

// --- The window --------------------------------------------------------------------------

// Opens the program's one native window, hidden, borderless and always on top, at (x, y) in
// screen coordinates. On failure prints one line on stderr saying why and returns false.
bool BackendCreateWindow(int x, int y, int width, int height, const char* title);
void BackendShowWindow();
void BackendMoveWindow(int x, int y);
void BackendDestroyWindow();

// --- Events --------------------------------------------------------------------------------

// Turns pending native events into messages (OwnPostMessage) and paint requests
// (OwnInvalidateRect, or OwnInvalidateWindow where the platform cannot say which part).
void BackendPumpEvents();

// --- The screen and presentation ----------------------------------------------------------

// SM_CXSCREEN / SM_CYSCREEN of the primary display; 0 for anything else.
int BackendSystemMetric(int index);

// Shows a top-down block of 0x00RRGGBB pixels with its top-left at (x, y) of the client area.
// pitch: pixels per row of `pixels`; 0 repeats the one row (a solid block).
void BackendPresent(int x, int y, int width, int height, const uint32_t* pixels, int pitch);

// --- The dialog ----------------------------------------------------------------------------

// A modal warning box; returns when dismissed, with the button's id.
int BackendMessageBox(const char* text, const char* caption, unsigned type);

// --- The clock -----------------------------------------------------------------------------

// A count of 100-nanosecond units from any start, on a clock that no setting of the time of
// day moves: what QueryPerformanceCounter reads.
uint64_t BackendMonotonicNow();

void BackendSleep(DWORD milliseconds);

// --- Offered to backends by the core -------------------------------------------------------

void OwnPostMessage(UINT message, WPARAM wParam, LPARAM lParam);  // to the window, if it exists
// An exposure: the part of the client area (px, right and bottom exclusive) that the screen
// lost or newly shows, such as the rows a move brought onto it. WM_PAINT follows, and the class
// brush erases only that part.
void OwnInvalidateRect(int left, int top, int right, int bottom);
void OwnInvalidateWindow();  // the whole client area

bool OwnWindowClassHasDoubleClicks();
