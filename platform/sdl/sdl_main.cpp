// The show's entry point off Windows: SDL's video first, then the program's own WinMain; at the
// end the sound device is closed before SDL quits.
#define SDL_MAIN_HANDLED
#include "platform/sdl/sdl_backend.h"

namespace {

constexpr int kExitNoDisplay = 1;
char gNoCommandLine[] = "";

}  // namespace

int main(int, char**) {
    SDL_SetMainReady();
    if (!SdlVideoStart()) {
        SdlReportNoDisplay();
        SDL_Quit();
        return kExitNoDisplay;
    }
    const int code = WinMain(GetModuleHandleA(nullptr), nullptr, gNoCommandLine, SW_SHOWNORMAL);
    SdlCloseSound();
    SDL_Quit();
    return code;
}
