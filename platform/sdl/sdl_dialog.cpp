// The modal warning box.
#include <cstdio>

#include "platform/sdl/sdl_backend.h"

namespace {

void WriteBoxToStderr(const char* text, const char* caption) {
    std::fprintf(stderr, "%s: %s\n", caption, text);
    std::fflush(stderr);
}

}  // namespace

int BackendMessageBox(const char* text, const char* caption, unsigned) {
    // With no display SDL is not asked: it may hand the box to a helper (zenity) that only warns
    // it cannot open one, and still report success, and the text would reach nobody.
    if (!SdlVideoStart()) {
        WriteBoxToStderr(text, caption);
        return IDOK;
    }
    // The program asks only for a warning with OK. The box's own window, no parent: it blocks
    // until dismissed, before the program's window is even shown.
    if (SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_WARNING, caption, text, nullptr) != 0) WriteBoxToStderr(text, caption);
    return IDOK;
}
