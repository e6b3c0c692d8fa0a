// The program's one native window: an SDL window shown through its window surface, placed in
// the program's coordinates, whose origin is the primary display's top-left corner and whose
// pixels are the desktop's scale of the screen's each way.
#include <cstdio>

#include "platform/sdl/sdl_backend.h"

SdlMainThreadState& SdlMainThread() {
    static SdlMainThreadState state;
    return state;
}

SDL_Point PrimaryDisplayOrigin() {
    SDL_Rect primary;
    if (SdlMainThread().displayBounds(0, &primary) != 0) return {0, 0};
    return {primary.x, primary.y};
}

void SdlRefreshSurface() {
    SdlMainThreadState& state = SdlMainThread();
    if (state.window != nullptr) state.surface = SDL_GetWindowSurface(state.window);
}

bool BackendCreateWindow(int x, int y, int width, int height, const char* title) {
    if (!SdlVideoStart()) {
        SdlReportNoDisplay();
        return false;
    }
    SdlMainThreadState& state = SdlMainThread();
    const SDL_Point origin = PrimaryDisplayOrigin();
    constexpr Uint32 kFlags = SDL_WINDOW_BORDERLESS | SDL_WINDOW_ALWAYS_ON_TOP | SDL_WINDOW_HIDDEN;
    state.window = SDL_CreateWindow(title, ToScreen(x) + origin.x, ToScreen(y) + origin.y, ToScreen(width),
                                    ToScreen(height), kFlags);
    if (state.window == nullptr) {
        std::fprintf(stderr, "quorvanelt: cannot open the window: %s\n", SDL_GetError());
        return false;
    }
    state.surface = SDL_GetWindowSurface(state.window);  // null leaves presentation failing quietly
    SdlTakeExposuresFromX();
    SdlListenForBeingCovered();
    return true;
}

void BackendShowWindow() {
    SdlMainThreadState& state = SdlMainThread();
    if (state.window == nullptr) return;
    SDL_ShowWindow(state.window);
    // SW_SHOWNORMAL also activates: the keyboard goes to the window, window manager or not.
    SDL_RaiseWindow(state.window);
    SDL_SetWindowInputFocus(state.window);
}

void BackendMoveWindow(int x, int y) {
    SdlMainThreadState& state = SdlMainThread();
    if (state.window == nullptr) return;
    // The frame loop moves the window every frame, mostly to where it already is; SDL knows
    // where that is without asking X, and each real move costs several round trips to X.
    const SDL_Point origin = PrimaryDisplayOrigin();
    int currentX = 0;
    int currentY = 0;
    SDL_GetWindowPosition(state.window, &currentX, &currentY);
    const int screenX = ToScreen(x) + origin.x;
    const int screenY = ToScreen(y) + origin.y;
    if (currentX != screenX || currentY != screenY) SDL_SetWindowPosition(state.window, screenX, screenY);
}

void BackendDestroyWindow() {
    SdlMainThreadState& state = SdlMainThread();
    if (state.window == nullptr) return;
    SDL_DestroyWindow(state.window);
    state.window = nullptr;
    state.surface = nullptr;
    state.xWindow = 0;
    state.xDisplay = nullptr;
    state.raisedAtMs = 0;
    state.raiseOwed = false;
}

void BackendPresent(int x, int y, int width, int height, const uint32_t* pixels, int pitch) {
    SdlMainThreadState& state = SdlMainThread();
    if (state.window == nullptr || state.surface == nullptr) return;
    CopyBlockToSurface(state.surface, x, y, width, height, pixels, pitch, state.scale);
    // Only the block goes to the screen: an erase of a few rows sends those rows.
    const SDL_Rect block{ToScreen(x), ToScreen(y), ToScreen(width), ToScreen(height)};
    const SDL_Rect whole{0, 0, state.surface->w, state.surface->h};
    SDL_Rect shown;
    if (!SDL_IntersectRect(&block, &whole, &shown)) return;
    if (SDL_RectEquals(&shown, &whole)) {
        SdlNoteWholePresent();
        SDL_UpdateWindowSurface(state.window);
    } else {
        SDL_UpdateWindowSurfaceRects(state.window, &shown, 1);
    }
}
