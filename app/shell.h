// The application shell: the one window, its procedure, the frame loop's time base and the
// presentation of the finished frame.
#pragma once

#include "platform/platform.h"

inline constexpr const char kWindowTitle[] = "Quorvanelt Zedeve1";  // also the class name
constexpr int kWindowWidth = 640;   // pixels
constexpr int kWindowHeight = 400;  // pixels

// Set by a click, Space or Escape; a later request restarts the exit from its new time.
struct ExitRequestState {
    bool requested;
    double time;  // ms, on MillisecondClock
};
extern ExitRequestState ExitRequest;

// The device context of the window, kept from just after it is shown; null before.
extern HDC WindowDc;

// Milliseconds from the performance counter as a signed 32-bit count; read through its wrap, so
// the value keeps growing past 2^31 ms (the step across the wrap is taken in 32-bit arithmetic),
// and never less than the last reading.
double MillisecondClock();

LRESULT CALLBACK WindowProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

// Copies FrameBuffer into the window. 0 after an attempt, -1 when a copy is already under way.
int PresentFrame();
