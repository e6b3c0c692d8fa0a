// SDL's events as the window's messages.
#include "platform/sdl/sdl_backend.h"
#include "platform/backend_shared/merged_moves.h"
#include "platform/backend_shared/virtual_keys.h"

namespace {

bool IsForTheWindow(Uint32 eventWindowId, const EventContext& context) {
    // 0: SDL had no focus window to name (keys that reach X before its focus event, say).
    return eventWindowId == 0 || eventWindowId == context.windowId;
}

WPARAM MouseKeyState(Uint32 buttons, SDL_Keymod modifiers) {
    WPARAM state = 0;
    if (buttons & SDL_BUTTON_LMASK) state |= MK_LBUTTON;
    if (buttons & SDL_BUTTON_RMASK) state |= MK_RBUTTON;
    if (buttons & SDL_BUTTON_MMASK) state |= MK_MBUTTON;
    if (modifiers & KMOD_SHIFT) state |= MK_SHIFT;
    if (modifiers & KMOD_CTRL) state |= MK_CONTROL;
    return state;
}

// The pointer's place in the window's client area, in the program's pixels.
LPARAM MouseLParam(int x, int y, int scale) { return MAKELPARAM(ScaledDown(x, scale), ScaledDown(y, scale)); }

// A press or a release. Alt without Ctrl makes a system key (Ctrl+Alt is AltGr on many
// layouts); so does F10, and so does the Alt key's own release.
EventEffect TranslateKey(const SDL_KeyboardEvent& key, WindowMessage* message) {
    const WPARAM virtualKey = VirtualKeyOf(key.keysym.sym, key.keysym.scancode);
    if (virtualKey == 0) return EventEffect::kNone;
    const bool release = key.type == SDL_KEYUP;
    // Whether SDL counts a released Alt as still down or not, it is not holding down itself.
    Uint16 modifiers = key.keysym.mod;
    if (release && key.keysym.sym == SDLK_LALT) modifiers &= ~KMOD_LALT;
    if (release && key.keysym.sym == SDLK_RALT) modifiers &= ~KMOD_RALT;
    const bool alt = (modifiers & KMOD_ALT) != 0 && (modifiers & KMOD_CTRL) == 0;
    LPARAM lParam = kRepeatCountOne;
    if (alt) lParam |= kAltDownBit;
    if (release) lParam |= kPreviousStateDown | kReleasing;
    if (!release && key.repeat != 0) lParam |= kPreviousStateDown;
    const bool system = alt || virtualKey == kVkF10 || (release && virtualKey == VK_MENU);
    UINT kind = release ? WM_KEYUP : WM_KEYDOWN;
    if (system) kind = release ? WM_SYSKEYUP : WM_SYSKEYDOWN;
    *message = {kind, virtualKey, lParam};
    return EventEffect::kMessage;
}

struct ButtonMessages {
    UINT down, up, doubleClick;
    Uint32 mask;
};

// The left, middle and right buttons; SDL's others have no such messages.
bool MessagesOfButton(Uint8 button, ButtonMessages* out) {
    switch (button) {
        case SDL_BUTTON_LEFT:
            *out = {WM_LBUTTONDOWN, WM_LBUTTONUP, WM_LBUTTONDBLCLK, SDL_BUTTON_LMASK};
            return true;
        case SDL_BUTTON_MIDDLE:
            *out = {WM_MBUTTONDOWN, WM_MBUTTONUP, WM_MBUTTONDBLCLK, SDL_BUTTON_MMASK};
            return true;
        case SDL_BUTTON_RIGHT:
            *out = {WM_RBUTTONDOWN, WM_RBUTTONUP, WM_RBUTTONDBLCLK, SDL_BUTTON_RMASK};
            return true;
        default:
            return false;
    }
}

EventEffect TranslateWindowEvent(const SDL_WindowEvent& window, const EventContext& context,
                                 WindowMessage* message) {
    switch (window.event) {
        case SDL_WINDOWEVENT_SHOWN:
            return EventEffect::kRepaint;
        case SDL_WINDOWEVENT_EXPOSED:
            return context.exposuresNamed ? EventEffect::kNone : EventEffect::kRepaint;
        case SDL_WINDOWEVENT_SIZE_CHANGED:
            return EventEffect::kSurfaceLost;
        case SDL_WINDOWEVENT_CLOSE:  // the window manager's close request: Alt+F4, the close button
            *message = {WM_SYSCOMMAND, SC_CLOSE, 0};
            return EventEffect::kMessage;
        default:
            return EventEffect::kNone;
    }
}

}  // namespace

EventEffect TranslateEvent(const SDL_Event& event, const EventContext& context, WindowMessage* message) {
    switch (event.type) {
        case SDL_KEYDOWN:
        case SDL_KEYUP:
            if (!IsForTheWindow(event.key.windowID, context)) return EventEffect::kNone;
            return TranslateKey(event.key, message);
        case SDL_MOUSEBUTTONDOWN: {
            const SDL_MouseButtonEvent& button = event.button;
            ButtonMessages messages;
            if (!MessagesOfButton(button.button, &messages) || !IsForTheWindow(button.windowID, context))
                return EventEffect::kNone;
            // SDL counts presses 1, 2, 3...; Windows starts afresh after each double click.
            const bool doubleClick = context.classHasDoubleClicks && button.clicks % 2 == 0;
            const WPARAM state = MouseKeyState(messages.mask, context.modifiers);
            *message = {doubleClick ? messages.doubleClick : messages.down, state,
                        MouseLParam(button.x, button.y, context.scale)};
            return EventEffect::kMessage;
        }
        case SDL_MOUSEBUTTONUP: {
            const SDL_MouseButtonEvent& button = event.button;
            ButtonMessages messages;
            if (!MessagesOfButton(button.button, &messages) || !IsForTheWindow(button.windowID, context))
                return EventEffect::kNone;
            const WPARAM state = MouseKeyState(0, context.modifiers);
            *message = {messages.up, state, MouseLParam(button.x, button.y, context.scale)};
            return EventEffect::kMessage;
        }
        case SDL_MOUSEMOTION: {
            const SDL_MouseMotionEvent& motion = event.motion;
            if (!IsForTheWindow(motion.windowID, context)) return EventEffect::kNone;
            *message = {WM_MOUSEMOVE, MouseKeyState(motion.state, context.modifiers),
                        MouseLParam(motion.x, motion.y, context.scale)};
            return EventEffect::kMessage;
        }
        case SDL_WINDOWEVENT:
            if (event.window.windowID != context.windowId) return EventEffect::kNone;
            return TranslateWindowEvent(event.window, context, message);
        default:  // SDL_QUIT among them: it only follows the close request already handled
            return EventEffect::kNone;
    }
}

void BackendPumpEvents() {
    SDL_PumpEvents();
    SdlMainThreadState& state = SdlMainThread();
    SDL_Window* window = state.window;
    const EventContext context{window != nullptr ? SDL_GetWindowID(window) : 0, OwnWindowClassHasDoubleClicks(),
                               SDL_GetModState(), state.xWindow != 0, state.scale};
    SDL_Event event;
    while (SDL_PeepEvents(&event, 1, SDL_GETEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) > 0) {
        if (window == nullptr) continue;  // nothing to tell; the events are spent
        int left, top, right, bottom;
        if (SdlExposedRect(event, state.xWindow, state.wholePresentSerial, &left, &top, &right, &bottom)) {
            // Every program pixel the screen's rectangle touches.
            OwnInvalidateRect(ToProgram(left), ToProgram(top), ToProgramCeiling(right), ToProgramCeiling(bottom));
            continue;
        }
        if (SdlCoveredEvent(event, state.xWindow)) {
            SdlRaiseAgain();
            continue;
        }
        WindowMessage message;
        switch (TranslateEvent(event, context, &message)) {
            case EventEffect::kMessage:
                state.moves.Post(message.message, message.wParam, message.lParam);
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
    state.moves.Flush();
    SdlRaiseIfOwed();
}
