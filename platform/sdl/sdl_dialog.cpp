// The modal warning box.
#include <cstdio>

#include "platform/sdl/sdl_backend.h"

int BackendMessageBox(const char* text, const char* caption, unsigned) {
    // The program asks only for a warning with OK. The box's own window, no parent: it blocks
    // until dismissed, before the program's window is even shown.
    if (SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_WARNING, caption, text, nullptr) != 0) {
        std::fprintf(stderr, "%s: %s\n", caption, text);  // no display to show it on
        std::fflush(stderr);
    }
    return IDOK;
}
