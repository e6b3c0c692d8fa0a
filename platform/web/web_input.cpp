// The page's input as the window's messages, taken once per frame after the page has had its
// turn to draw.
#include "platform/web/web_backend.h"
#include "platform/backend_shared/merged_moves.h"
#include "platform/backend_shared/virtual_keys.h"

namespace {

constexpr int32_t kLeftButton = 0;  // MouseEvent.button

WPARAM MouseKeyState(int32_t flags) {
    WPARAM state = 0;
    if (flags & kWebLeftHeld) state |= MK_LBUTTON;
    if (flags & kWebShift) state |= MK_SHIFT;
    if (flags & kWebControl) state |= MK_CONTROL;
    return state;
}

MergedMoves gMoves;

}  // namespace

bool WebTranslateInput(const WebInputEvent& event, bool classHasDoubleClicks, WebMessage* message) {
    switch (event.kind) {
        case kWebKeyDown: {
            if (event.code <= 0) return false;
            const WPARAM virtualKey = static_cast<WPARAM>(event.code);
            // Alt without Ctrl makes a system key (Ctrl+Alt is AltGr on many layouts); so does F10.
            const bool alt = (event.flags & kWebAlt) != 0 && (event.flags & kWebControl) == 0;
            LPARAM lParam = kRepeatCountOne;
            if (alt) lParam |= kAltDownBit;
            if (event.flags & kWebRepeat) lParam |= kPreviousStateDown;
            const bool system = alt || virtualKey == kVkF10;
            *message = {system ? static_cast<UINT>(WM_SYSKEYDOWN) : static_cast<UINT>(WM_KEYDOWN), virtualKey, lParam};
            return true;
        }
        case kWebMouseDown: {
            if (event.code != kLeftButton) return false;
            // The DOM counts presses 1, 2, 3...; Windows starts afresh after each double click.
            const bool doubleClick = classHasDoubleClicks && event.detail > 0 && event.detail % 2 == 0;
            *message = {doubleClick ? static_cast<UINT>(WM_LBUTTONDBLCLK) : static_cast<UINT>(WM_LBUTTONDOWN),
                        MouseKeyState(event.flags | kWebLeftHeld), MAKELPARAM(event.x, event.y)};
            return true;
        }
        case kWebMouseUp:
            if (event.code != kLeftButton) return false;
            *message = {WM_LBUTTONUP, MouseKeyState(event.flags & ~kWebLeftHeld), MAKELPARAM(event.x, event.y)};
            return true;
        case kWebMouseMove:
            *message = {WM_MOUSEMOVE, MouseKeyState(event.flags), MAKELPARAM(event.x, event.y)};
            return true;
        default:
            return false;
    }
}

void BackendPumpEvents() {
    // The page's turn: the frame presented last is on the screen before the next one is made.
    WebWaitForDisplay();

    WebInputQueue& queue = gWebBridge.input;
    const bool doubleClicks = OwnWindowClassHasDoubleClicks();
    const uint32_t written = queue.written.load(std::memory_order_acquire);
    for (uint32_t taken = queue.taken.load(std::memory_order_relaxed); taken != written; ++taken) {
        WebMessage message;
        const bool meaningful = WebTranslateInput(queue.events[taken % kWebInputQueueLength], doubleClicks, &message);
        queue.taken.store(taken + 1, std::memory_order_release);
        if (meaningful) gMoves.Post(message.message, message.wParam, message.lParam);
    }
    gMoves.Flush();
}
