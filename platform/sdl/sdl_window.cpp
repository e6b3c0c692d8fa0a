// The program's one native window: an SDL window shown through its window surface.
#include <cstdio>

#include "platform/sdl/sdl_backend.h"

namespace {

SDL_Window* gWindow;
SDL_Surface* gSurface;  // owned by the window; fetched once, again only after a size change

}  // namespace

SDL_Window* SdlTheWindow() { return gWindow; }

void SdlRefreshSurface() {
    if (gWindow != nullptr) gSurface = SDL_GetWindowSurface(gWindow);
}

bool BackendCreateWindow(int x, int y, int width, int height, const char* title) {
    if (!SdlVideoStart()) {
        SdlReportNoDisplay();
        return false;
    }
    constexpr Uint32 kFlags = SDL_WINDOW_BORDERLESS | SDL_WINDOW_ALWAYS_ON_TOP | SDL_WINDOW_HIDDEN;
    gWindow = SDL_CreateWindow(title, x, y, width, height, kFlags);
    if (gWindow == nullptr) {
        std::fprintf(stderr, "quorvanelt: cannot open the window: %s\n", SDL_GetError());
        return false;
    }
    gSurface = SDL_GetWindowSurface(gWindow);  // null leaves presentation failing quietly
    return true;
}

void BackendShowWindow() {
    if (gWindow == nullptr) return;
    SDL_ShowWindow(gWindow);
    // SW_SHOWNORMAL also activates: the keyboard goes to the window, window manager or not.
    SDL_RaiseWindow(gWindow);
    SDL_SetWindowInputFocus(gWindow);
}

void BackendMoveWindow(int x, int y) {
    if (gWindow == nullptr) return;
    // The frame loop moves the window every frame, mostly to where it already is; SDL knows
    // where that is without asking X, and each real move costs several round trips to X.
    int currentX = 0;
    int currentY = 0;
    SDL_GetWindowPosition(gWindow, &currentX, &currentY);
    if (currentX != x || currentY != y) SDL_SetWindowPosition(gWindow, x, y);
}

void BackendDestroyWindow() {
    if (gWindow == nullptr) return;
    SDL_DestroyWindow(gWindow);
    gWindow = nullptr;
    gSurface = nullptr;
}

void BackendPresent(int x, int y, int width, int height, const uint32_t* pixels, int pitch) {
    if (gWindow == nullptr || gSurface == nullptr) return;
    CopyBlockToSurface(gSurface, x, y, width, height, pixels, pitch);
    SDL_UpdateWindowSurface(gWindow);
}
