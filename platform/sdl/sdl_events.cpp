// SDL's events as the window's messages.
#include "platform/sdl/sdl_backend.h"

namespace {

constexpr LPARAM kRepeatCountOne = 1;
constexpr LPARAM kAltDownBit = LPARAM{1} << 29;        // the key's context code
constexpr LPARAM kPreviousStateDown = LPARAM{1} << 30;  // set for an auto-repeat

// Mouse-message key state beside MK_LBUTTON.
constexpr WPARAM kMkRightButton = 0x0002;
constexpr WPARAM kMkShift = 0x0004;
constexpr WPARAM kMkControl = 0x0008;
constexpr WPARAM kMkMiddleButton = 0x0010;

constexpr WPARAM kVkF10 = 0x79;  // a system key on its own, as Windows has it

bool IsForTheWindow(Uint32 eventWindowId, const EventContext& context) {
    // 0: SDL had no focus window to name (keys that reach X before its focus event, say).
    return eventWindowId == 0 || eventWindowId == context.windowId;
}

WPARAM MouseKeyState(Uint32 buttons, SDL_Keymod modifiers) {
    WPARAM state = 0;
    if (buttons & SDL_BUTTON_LMASK) state |= MK_LBUTTON;
    if (buttons & SDL_BUTTON_RMASK) state |= kMkRightButton;
    if (buttons & SDL_BUTTON_MMASK) state |= kMkMiddleButton;
    if (modifiers & KMOD_SHIFT) state |= kMkShift;
    if (modifiers & KMOD_CTRL) state |= kMkControl;
    return state;
}

EventEffect TranslateKeyDown(const SDL_KeyboardEvent& key, WindowMessage* message) {
    const WPARAM virtualKey = VirtualKeyOf(key.keysym.sym, key.keysym.scancode);
    if (virtualKey == 0) return EventEffect::kNone;
    // Alt without Ctrl makes a system key (Ctrl+Alt is AltGr on many layouts); so does F10.
    const bool alt = (key.keysym.mod & KMOD_ALT) != 0 && (key.keysym.mod & KMOD_CTRL) == 0;
    LPARAM lParam = kRepeatCountOne;
    if (alt) lParam |= kAltDownBit;
    if (key.repeat != 0) lParam |= kPreviousStateDown;
    const bool system = alt || virtualKey == kVkF10;
    *message = {system ? static_cast<UINT>(WM_SYSKEYDOWN) : static_cast<UINT>(WM_KEYDOWN), virtualKey, lParam};
    return EventEffect::kMessage;
}

EventEffect TranslateWindowEvent(const SDL_WindowEvent& window, WindowMessage* message) {
    switch (window.event) {
        case SDL_WINDOWEVENT_SHOWN:
        case SDL_WINDOWEVENT_EXPOSED:
            return EventEffect::kRepaint;
        case SDL_WINDOWEVENT_SIZE_CHANGED:
            return EventEffect::kSurfaceLost;
        case SDL_WINDOWEVENT_CLOSE:  // the window manager's close request: Alt+F4, the close button
            *message = {WM_SYSCOMMAND, SC_CLOSE, 0};
            return EventEffect::kMessage;
        default:
            return EventEffect::kNone;
    }
}

// Windows merges consecutive moves; so does one pump, so that a click is not kept waiting
// behind a backlog of moves while the frame loop takes one message a frame.
WindowMessage gPendingMove;
bool gMovePending;

void FlushPendingMove() {
    if (!gMovePending) return;
    OwnPostMessage(gPendingMove.message, gPendingMove.wParam, gPendingMove.lParam);
    gMovePending = false;
}

}  // namespace

EventEffect TranslateEvent(const SDL_Event& event, const EventContext& context, WindowMessage* message) {
    switch (event.type) {
        case SDL_KEYDOWN:
            if (!IsForTheWindow(event.key.windowID, context)) return EventEffect::kNone;
            return TranslateKeyDown(event.key, message);
        case SDL_MOUSEBUTTONDOWN: {
            const SDL_MouseButtonEvent& button = event.button;
            if (button.button != SDL_BUTTON_LEFT || !IsForTheWindow(button.windowID, context))
                return EventEffect::kNone;
            // SDL counts presses 1, 2, 3...; Windows starts afresh after each double click.
            const bool doubleClick = context.classHasDoubleClicks && button.clicks % 2 == 0;
            const WPARAM state = MouseKeyState(SDL_BUTTON_LMASK, context.modifiers);
            *message = {doubleClick ? static_cast<UINT>(WM_LBUTTONDBLCLK) : static_cast<UINT>(WM_LBUTTONDOWN),
                        state, MAKELPARAM(button.x, button.y)};
            return EventEffect::kMessage;
        }
        case SDL_MOUSEBUTTONUP: {
            const SDL_MouseButtonEvent& button = event.button;
            if (button.button != SDL_BUTTON_LEFT || !IsForTheWindow(button.windowID, context))
                return EventEffect::kNone;
            const WPARAM state = MouseKeyState(0, context.modifiers);
            *message = {WM_LBUTTONUP, state, MAKELPARAM(button.x, button.y)};
            return EventEffect::kMessage;
        }
        case SDL_MOUSEMOTION: {
            const SDL_MouseMotionEvent& motion = event.motion;
            if (!IsForTheWindow(motion.windowID, context)) return EventEffect::kNone;
            *message = {WM_MOUSEMOVE, MouseKeyState(motion.state, context.modifiers),
                        MAKELPARAM(motion.x, motion.y)};
            return EventEffect::kMessage;
        }
        case SDL_WINDOWEVENT:
            if (event.window.windowID != context.windowId) return EventEffect::kNone;
            return TranslateWindowEvent(event.window, message);
        default:  // SDL_QUIT among them: it only follows the close request already handled
            return EventEffect::kNone;
    }
}

void BackendPumpEvents() {
    SDL_PumpEvents();
    SDL_Window* window = SdlTheWindow();
    const EventContext context{window != nullptr ? SDL_GetWindowID(window) : 0, OwnWindowClassHasDoubleClicks(),
                               SDL_GetModState()};
    SDL_Event event;
    while (SDL_PeepEvents(&event, 1, SDL_GETEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) > 0) {
        if (window == nullptr) continue;  // nothing to tell; the events are spent
        WindowMessage message;
        switch (TranslateEvent(event, context, &message)) {
            case EventEffect::kMessage:
                if (message.message == WM_MOUSEMOVE) {
                    gPendingMove = message;
                    gMovePending = true;
                } else {
                    FlushPendingMove();
                    OwnPostMessage(message.message, message.wParam, message.lParam);
                }
                break;
            case EventEffect::kSurfaceLost:
                SdlRefreshSurface();
                OwnInvalidateWindow();
                break;
            case EventEffect::kRepaint:
                OwnInvalidateWindow();
                break;
            case EventEffect::kNone:
                break;
        }
    }
    FlushPendingMove();
}
