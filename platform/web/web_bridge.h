// What the show shares with the page it runs in. The show runs on threads of its own (the frame
// loop and the pump are workers); the page, on the browser's main thread, draws the window,
// shows the message box, hands on the input it sees and runs the sound device's ring player.
// Between them: the fields below, each a whole 32-bit value (or a 16-bit sample) that the page
// reads and writes with Atomics at the addresses qz_web_describe (web_browser.cpp) tells it, and
// the calls of web_page.cpp that the page makes.
//
// Nothing outside platform/web/ and tests/web/ includes this.
#pragma once

#include <atomic>
#include <cstdint>

#include "platform/win32/win32_api.h"

// The largest window the page will hold (the show's is 640 x 400).
constexpr int kWebMaxWindowWidth = 1024;   // px
constexpr int kWebMaxWindowHeight = 1024;  // px
constexpr int kWebMaxWindowPixels = kWebMaxWindowWidth * kWebMaxWindowHeight;
constexpr int kWebTitleBytes = 128;
constexpr int kWebBoxTextBytes = 512;
constexpr int kWebBoxCaptionBytes = 128;
constexpr int kWebInputQueueLength = 256;  // events; a page that gets ahead of the show drops input
constexpr int kWebMaxRingBytes = 65536;

// How long the show waits for the page to draw a frame before it carries on without: a page
// that is hidden draws nothing.
constexpr int kWebDisplayPatienceMs = 100;

enum WebWindowState : int32_t {
    kWebNoWindow = 0,
    kWebWindowHidden = 1,  // created, not yet shown
    kWebWindowShown = 2,
    kWebWindowDestroyed = 3,  // the page takes its canvas away
};

struct WebWindow {
    std::atomic<int32_t> state;
    std::atomic<int32_t> serial;  // counts windows created, so the page knows a new one
    std::atomic<int32_t> x, y;    // px from the page's top-left corner
    std::atomic<int32_t> width, height;
    char title[kWebTitleBytes];  // written before the state leaves kWebNoWindow
};

// The window's content: the show writes a frame, counts it presented and waits for the page to
// count it displayed before writing the next. Pixels as a canvas takes them: bytes R, G, B, A.
struct WebFrame {
    std::atomic<int32_t> presented;
    std::atomic<int32_t> displayed;  // written by the page
    uint32_t rgba[kWebMaxWindowPixels];
};

enum WebBoxState : int32_t {
    kWebBoxIdle = 0,
    kWebBoxAsked = 1,      // text and caption written; the page shows its dialog
    kWebBoxDismissed = 2,  // written by the page
};

struct WebMessageBox {
    std::atomic<int32_t> state;
    char text[kWebBoxTextBytes];
    char caption[kWebBoxCaptionBytes];
};

enum WebInputKind : int32_t {
    kWebKeyDown = 1,
    kWebMouseDown = 2,
    kWebMouseUp = 3,
    kWebMouseMove = 4,
};

// Modifier and state bits of an input event.
constexpr int32_t kWebRepeat = 1;  // a key's auto-repeat
constexpr int32_t kWebAlt = 2;
constexpr int32_t kWebControl = 4;
constexpr int32_t kWebShift = 8;
constexpr int32_t kWebLeftHeld = 16;  // the left button is down (mouse events)

struct WebInputEvent {
    int32_t kind;
    int32_t code;    // the virtual key, or the DOM button (0 = left)
    int32_t x, y;    // px in the window (mouse events)
    int32_t detail;  // the DOM click count of a press
    int32_t flags;
};

// One producer (the page) and one consumer (the show's frame loop).
struct WebInputQueue {
    std::atomic<uint32_t> written;
    std::atomic<uint32_t> taken;
    WebInputEvent events[kWebInputQueueLength];
};

// The sound device: the page's ring player (an audio worklet) plays the ring at the stream's rate
// and moves the play position; the pump fills what it has played.
struct WebSound {
    std::atomic<int32_t> available;  // set by the page: a running audio context with the ring player
    std::atomic<int32_t> ringBytes;  // 0 until the ring exists
    std::atomic<int32_t> playing;
    std::atomic<int32_t> play;       // byte offset the player takes next; written by the player
    // Samples the player has taken since the ring began, so play = 2 x consumed mod ringBytes;
    // written by the player. The position the pump is told follows it.
    std::atomic<uint32_t> consumed;
    std::atomic<uint32_t> published;  // spans published by Unlock
    // A player that has taken fewer samples than this (it was stalled) skips on to it before it
    // takes again: the position reported to the pump (play_clock.h). Written by the pump.
    std::atomic<uint32_t> resumeAt;
    // Set by the page while its audio context is not running (the browser or the system suspended
    // it): the player takes nothing, and the pump waits for it.
    std::atomic<int32_t> suspended;
    std::atomic<int16_t> ring[kWebMaxRingBytes / 2];
};

struct WebBridge {
    std::atomic<int32_t> screenWidth, screenHeight;  // the page's viewport, set before the show starts
    WebWindow window;
    WebFrame frame;
    WebMessageBox box;
    WebInputQueue input;
    WebSound sound;
};

static_assert(sizeof(std::atomic<int32_t>) == 4 && std::atomic<int32_t>::is_always_lock_free);
static_assert(sizeof(std::atomic<uint32_t>) == 4 && std::atomic<uint32_t>::is_always_lock_free);
static_assert(sizeof(std::atomic<int16_t>) == 2 && std::atomic<int16_t>::is_always_lock_free);

extern WebBridge gWebBridge;

// What the browser gives the show's threads (web_browser.cpp; tests give their own).
// Blocks while `value` still holds `expected`, at most `timeoutMs`; wakes when the page writes
// it and notifies. May return early.
void WebWaitWhileEqual(std::atomic<int32_t>& value, int32_t expected, int timeoutMs);
// Wakes whoever waits on `value`.
void WebNotify(std::atomic<int32_t>& value);

// 0x00RRGGBB as the bytes R, G, B, 255 of a canvas pixel, read as one little-endian word.
constexpr uint32_t WebCanvasPixel(uint32_t rgb) {
    return 0xFF000000u | (rgb & 0xFFu) << 16 | (rgb & 0xFF00u) | (rgb >> 16 & 0xFFu);
}

// The Windows virtual key of a DOM KeyboardEvent.code ("KeyA", "Space", "Escape", ...); 0 for
// one that has none.
WPARAM WebVirtualKeyOf(const char* code);

struct WebMessage {
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
};

// What an input event means to the window; false when it means nothing.
bool WebTranslateInput(const WebInputEvent& event, bool classHasDoubleClicks, WebMessage* message);

// The calls the page makes (web_page.cpp), on the browser's main thread.
extern "C" {
void qz_web_set_screen(int width, int height);
void qz_web_set_sound(int available);
// key: KeyboardEvent.key, code: KeyboardEvent.code, flags: kWebRepeat and the modifiers. 1 when the
// key means something to the window, so that the page keeps the browser's own use of it away.
int qz_web_key_down(const char* key, const char* code, int flags);
// kind: kWebMouseDown, kWebMouseUp or kWebMouseMove; button: the DOM button; x, y in the window.
void qz_web_mouse(int kind, int button, int x, int y, int detail, int flags);
void qz_web_frame_displayed(int presented);
void qz_web_box_dismissed();
}
