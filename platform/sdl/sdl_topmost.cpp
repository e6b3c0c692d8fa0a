// Always on top without a window manager's help. The window is override-redirect (no window
// manager stacks it), and X puts every window mapped or raised later above it; so the window
// listens for being covered and raises itself again, as Windows keeps a topmost window above
// every other, and puts its last frame straight back. Raises are spaced, so that two such
// windows do not trade places without end.
#include <SDL_syswm.h>

#include "platform/sdl/sdl_backend.h"

namespace {

constexpr Uint32 kRaiseSpacingMs = 100;

}  // namespace

void SdlListenForBeingCovered() {
    SdlMainThreadState& state = SdlMainThread();
    if (state.xDisplay == nullptr || state.xWindow == 0) return;
    Display* display = static_cast<Display*>(state.xDisplay);
    XWindowAttributes attributes;
    if (XGetWindowAttributes(display, state.xWindow, &attributes) == 0) return;
    XSelectInput(display, state.xWindow, attributes.your_event_mask | VisibilityChangeMask);
    XFlush(display);
}

bool SdlCoveredEvent(const SDL_Event& event, unsigned long xWindow) {
    if (event.type != SDL_SYSWMEVENT || event.syswm.msg == nullptr || xWindow == 0) return false;
    const SDL_SysWMmsg& message = *event.syswm.msg;
    if (message.subsystem != SDL_SYSWM_X11 || message.msg.x11.event.type != VisibilityNotify) return false;
    const XVisibilityEvent& visibility = message.msg.x11.event.xvisibility;
    return visibility.window == xWindow && visibility.state != VisibilityUnobscured;
}

void SdlRaiseAgain() {
    SdlMainThread().raiseOwed = true;
    SdlRaiseIfOwed();
}

void SdlRaiseIfOwed() {
    SdlMainThreadState& state = SdlMainThread();
    if (!state.raiseOwed || state.window == nullptr) return;
    // Within the spacing the raise waits rather than being dropped: X tells of a cover only
    // once, so a cover that came too soon would otherwise stay over the window.
    const Uint32 now = SDL_GetTicks();
    if (state.raisedAtMs != 0 && now - state.raisedAtMs < kRaiseSpacingMs) return;
    state.raiseOwed = false;
    state.raisedAtMs = now == 0 ? 1 : now;
    SDL_RaiseWindow(state.window);
    // What the other window covered is lost (X keeps no copy): the last frame goes straight back,
    // so that the exposure the raise brings finds it painted over already.
    if (state.surface != nullptr) {
        SdlNoteWholePresent();
        SDL_UpdateWindowSurface(state.window);
    }
}
