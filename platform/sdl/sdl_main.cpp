// The show's entry point off Windows: SDL's video first, then the program's own WinMain.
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
        return kExitNoDisplay;
    }
    return WinMain(GetModuleHandleA(nullptr), nullptr, gNoCommandLine, SW_SHOWNORMAL);
}
