// A small X client of the tests' own: finds the window, reads where X has it and what it shows,
// moves the pointer, asks for a close as a window manager would, and drives xdotool.
#pragma once

#include <X11/Xlib.h>

#include <cstdint>
#include <initializer_list>

// The display named by DISPLAY, opened once; null when it cannot be opened.
Display* TestDisplay();

// The top-level window titled `title` (searched below the root, through any frames); None if absent.
Window FindWindowTitled(const char* title);
// The same on another connection, for another thread.
Window FindWindowTitledOn(Display* display, const char* title);

struct WindowPlace {
    int x, y;  // screen coordinates of the top-left corner
    int width, height;
    bool viewable;
};
bool PlaceOf(Window window, WindowPlace* place);
bool PlaceOfOn(Display* display, Window window, WindowPlace* place);

// Whether `window` carries atom `value` in its list property `property` (e.g. _NET_WM_STATE).
bool HasAtomInProperty(Window window, const char* property, const char* value);
// The decorations field of _MOTIF_WM_HINTS; -1 when the window states none.
long MotifDecorations(Window window);

bool WindowManagerRunning();

// Whether `upper` is stacked above `lower`, both children of the root window.
bool StackedAbove(Window upper, Window lower);

void WarpPointer(int x, int y);

// A screenshot of a rectangle of the root window, as 0x00RRGGBB pixels, row by row.
bool ReadScreen(int x, int y, int width, int height, uint32_t* pixels);

// The WM_DELETE_WINDOW request a window manager sends for Alt+F4 or its close button.
void RequestClose(Window window);

// Runs xdotool with the arguments; its exit status, or -1 when it cannot be started.
int Xdotool(std::initializer_list<const char*> arguments);

// Starts a program (found on PATH when no directory is given) without waiting; its process id, or -1.
int StartProgram(const char* program, std::initializer_list<const char*> arguments);
// Waits up to `patienceMs` for a started program; its exit status, or -1 if it had to be stopped.
int FinishProgram(int process, int patienceMs);
