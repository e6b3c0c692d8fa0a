// What the X server says it lost of the window. SDL turns each Expose into a bare "exposed",
// with no rectangle; X's own event names the part, so that the class brush erases only that
// (the rows a move brought onto the screen, say) and not a frame already shown. An exposure
// that a later present of the whole window has painted over (the frame loop presents right
// after each move) asks for nothing more.
#include <SDL_syswm.h>

#include "platform/sdl/sdl_backend.h"

void SdlTakeExposuresFromX() {
    SdlMainThreadState& state = SdlMainThread();
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    state.xWindow = 0;
    if (state.window == nullptr || !SDL_GetWindowWMInfo(state.window, &info) || info.subsystem != SDL_SYSWM_X11)
        return;
    state.xWindow = info.info.x11.window;
    state.xDisplay = info.info.x11.display;
    state.wholePresentSerial = 0;
    SDL_EventState(SDL_SYSWMEVENT, SDL_ENABLE);
}

void SdlNoteWholePresent() {
    SdlMainThreadState& state = SdlMainThread();
    if (state.xDisplay != nullptr) state.wholePresentSerial = NextRequest(static_cast<Display*>(state.xDisplay));
}

bool SdlExposedRect(const SDL_Event& event, unsigned long xWindow, unsigned long repairedBefore, int* left, int* top,
                    int* right, int* bottom) {
    if (event.type != SDL_SYSWMEVENT || event.syswm.msg == nullptr || xWindow == 0) return false;
    const SDL_SysWMmsg& message = *event.syswm.msg;
    if (message.subsystem != SDL_SYSWM_X11 || message.msg.x11.event.type != Expose) return false;
    const XExposeEvent& expose = message.msg.x11.event.xexpose;
    if (expose.window != xWindow || expose.serial < repairedBefore) return false;
    *left = expose.x;
    *top = expose.y;
    *right = expose.x + expose.width;
    *bottom = expose.y + expose.height;
    return true;
}
