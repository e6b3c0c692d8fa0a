// The SDL backend's own pieces, shared between its files and its tests. Nothing outside
// platform/sdl/ and tests/sdl/ includes this.
//
// Implemented features:
//  [x] Window: borderless, topmost; override-redirect on X11 so that no window manager holds it
//      on the screen; raises itself again when covered; placed on the primary display.
//  [x] Events: keys (virtual keys, auto-repeat), mouse buttons and moves (merged), double clicks,
//      the window manager's close; X's own Expose rectangles, so an erase covers only them.
//  [x] Presentation: the window surface, through X shared memory on X11 (no OpenGL).
//  [x] A scaled desktop (GDK_SCALE, Xft.dpi): the program sees a screen as many times smaller,
//      and each of its pixels is shown as a square of screen pixels (nearest neighbour).
//  [x] Dialog: SDL's message box; with no display, the text on stderr.
//  [x] Clock: steady_clock. Sound: SDL's audio callback, its open given up after a deadline.
// Left out:
//  [ ] A window that places itself on native Wayland (it says so once and runs on).
//  [ ] Alt+F4 where the window manager keeps the key (openbox, xfwm4, kwin_x11): no grab.
//  [ ] A fractional desktop scale (125 %, Xft.dpi 120): rounded to a whole one, never blurred.
#pragma once

#include <SDL.h>

#include <cstdint>

#include "platform/win32/backend.h"
#include "platform/backend_shared/merged_moves.h"

// The SDL display bounds query, replaceable so that a test can place the monitors.
using DisplayBoundsQuery = int (*)(int displayIndex, SDL_Rect* bounds);

// Everything the backend keeps on the main thread (the thread of the window and its messages),
// in one place; the sound device keeps its own.
// The largest desktop scale taken: beyond it a 640 px window would pass X's 32,767 px.
constexpr int kLargestScale = 8;

struct SdlMainThreadState {
    const char* programPath;  // argv[0], for the no-display line; null: "quorvanelt"
    // Screen px per program px, each way: the desktop's scale, settled when SDL's video starts.
    // The program's coordinates (its screen, the window's place and size, the mouse, exposures)
    // are the screen's divided by it.
    int scale = 1;
    SDL_Window* window;
    SDL_Surface* surface;  // owned by the window; fetched once, again only after a size change
    unsigned long xWindow;  // the X window behind it (X11 only, else 0): its Expose events name rectangles
    void* xDisplay;         // SDL's connection to the X server (X11 only)
    // The X request serial of the last present of the whole window: X's exposures made before
    // it have been painted over already.
    unsigned long wholePresentSerial;
    Uint32 raisedAtMs;  // SDL_GetTicks of the last raise after being covered; 0: none yet
    bool raiseOwed;     // covered within the spacing of the last raise: raised once it has passed
    MergedMoves moves;     // mouse moves held back within one pump of events
    DisplayBoundsQuery displayBounds = SDL_GetDisplayBounds;
};
SdlMainThreadState& SdlMainThread();

// Starts SDL's video and events once, with the hints that make it behave like Win32, and
// settles the desktop's scale. False when there is no display; calling again retries.
bool SdlVideoStart();

// The desktop's scale from GDK_SCALE's text (a whole number 1..kLargestScale; anything else is
// ignored) or, without it, from the X resources' Xft.dpi (dpi / 96 rounded, at least 1, at most
// kLargestScale); 1 when neither says. Either may be null.
int DesktopScale(const char* gdkScale, const char* resources);
// The scale this desktop asks for: DesktopScale of the environment and the X server's resources;
// 1 off X11.
int DesktopScaleAsked();
// Program px as screen px, held within +-2^30 (no X position is that large anyway).
int ToScreen(int programPx);
// Screen px as the program's: rounded down (toward minus infinity), or up for the far edge of
// a rectangle. ScaledDown is ToProgram at a scale given.
int ScaledDown(int screenPx, int scale);
int ToProgram(int screenPx);
int ToProgramCeiling(int screenPx);

// Closes the sound device if it is open, its ring with it, and SDL's audio; the device's last
// Release does this, and the show's end makes sure of it before SDL quits. False when SDL must
// not quit: an open of the sound device that never returned is still inside SDL's audio, or a
// pump the end gave up on still runs (the device is then left as it is, to the process's end).
bool SdlCloseSound();

// One line on stderr: there is no display to open a window on, how to run under Xvfb (with the
// program named as it was started), and that the recorder needs none.
void SdlReportNoDisplay();
// The program's path as it was started (argv[0]), for that line; null for "quorvanelt".
void SdlNoteProgramPath(const char* path);

// Where SDL's primary display (display 0) has its top-left corner among all displays. The
// program's coordinates, as Windows', have theirs there. (0, 0) when SDL cannot say.
SDL_Point PrimaryDisplayOrigin();

// Fetches the window's surface again; needed after its size changed.
void SdlRefreshSurface();

// Lets X's Expose events through to the event queue for a window on X11 (see SdlExposedRect).
void SdlTakeExposuresFromX();
// Asks X to say when another window covers the window (X11 only).
void SdlListenForBeingCovered();
// Whether the event says another window now covers part of the window.
bool SdlCoveredEvent(const SDL_Event& event, unsigned long xWindow);
// Raises the window above the others again, unless it did so a moment ago.
void SdlRaiseAgain();
// Makes a raise that was owed once the spacing allows; called at every pump of events.
void SdlRaiseIfOwed();
// Notes, just before a present of the whole window goes to X, which request it is.
void SdlNoteWholePresent();
// For an X Expose event of the window that X made after the request `repairedBefore` (older
// ones were painted over by a present since): the rectangle it names, in client px (right and
// bottom exclusive). False for any other event.
bool SdlExposedRect(const SDL_Event& event, unsigned long xWindow, unsigned long repairedBefore, int* left, int* top,
                    int* right, int* bottom);

// The Windows virtual-key code of a key, or 0 for a key that has none.
WPARAM VirtualKeyOf(SDL_Keycode key, SDL_Scancode scancode);

struct WindowMessage {
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
};

enum class EventEffect {
    kNone,
    kMessage,      // post the message filled in
    kRepaint,      // the window needs WM_PAINT
    kSurfaceLost,  // the window changed size: fetch its surface again, then repaint
};

struct EventContext {
    Uint32 windowId;            // events of other (earlier) windows are dropped
    bool classHasDoubleClicks;  // CS_DBLCLKS
    SDL_Keymod modifiers;       // for the MK_SHIFT and MK_CONTROL bits of mouse messages
    bool exposuresNamed;        // X's own Expose events say what to repaint: SDL's say nothing more
    int scale = 1;              // screen px per program px: the mouse's place is divided by it
};

// What one SDL event means to the window; fills *message for EventEffect::kMessage.
EventEffect TranslateEvent(const SDL_Event& event, const EventContext& context, WindowMessage* message);

// Copies a block of 0x00RRGGBB pixels (pitch in pixels, negative for bottom-up, 0 for one row
// repeated) into a surface, each pixel as a scale x scale square, with the block's top-left at
// (x, y) of the program's (so at x * scale, y * scale of the surface), clipped to the surface.
// Converts when the surface is not 32-bit 0x00RRGGBB.
void CopyBlockToSurface(SDL_Surface* surface, int x, int y, int width, int height, const uint32_t* pixels,
                        int pitch, int scale = 1);
