// The SDL backend's own pieces, shared between its files and its tests. Nothing outside
// platform/sdl/ and tests/sdl/ includes this.
#pragma once

#include <SDL.h>

#include <cstdint>

#include "platform/win32/backend.h"

// Starts SDL's video and events once, with the hints that make it behave like Win32.
// False when there is no display; calling again retries.
bool SdlVideoStart();

// Closes the sound device if it is open, its ring with it, and SDL's audio; the device's last
// Release does this, and the show's end makes sure of it before SDL quits. False when SDL must
// not quit: an open of the sound device that never returned is still inside SDL's audio.
bool SdlCloseSound();

// One line on stderr: there is no display to open a window on, and how to run under Xvfb.
void SdlReportNoDisplay();

// The SDL window behind the program's one window; null when there is none.
SDL_Window* SdlTheWindow();

// Fetches the window's surface again; needed after its size changed.
void SdlRefreshSurface();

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
};

// What one SDL event means to the window; fills *message for EventEffect::kMessage.
EventEffect TranslateEvent(const SDL_Event& event, const EventContext& context, WindowMessage* message);

// Copies a block of 0x00RRGGBB pixels (pitch in pixels, negative for bottom-up) into a surface
// with the block's top-left at (x, y), clipped to the surface. Converts when the surface is not
// 32-bit 0x00RRGGBB.
void CopyBlockToSurface(SDL_Surface* surface, int x, int y, int width, int height, const uint32_t* pixels,
                        int pitch);
