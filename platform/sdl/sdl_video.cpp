// Starting SDL's video, and the screen size it reports.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

#include "platform/sdl/sdl_backend.h"

namespace {

constexpr int kDriverListBytes = 256;
constexpr int kPathBytes = 4096;
// Xvfb now and then resets a connection made while other clients come and go.
constexpr int kStartAttempts = 10;
constexpr Uint32 kStartRetryPause = 20;  // ms

// Win32's defaults: a second press within 500 ms and inside a 4 x 4 pixel box around the first.
constexpr const char kDoubleClickTime[] = "500";   // ms
constexpr const char kDoubleClickRadius[] = "2";   // px either side

// The window surface is drawn through a renderer (on X11 an OpenGL context, which with no GPU
// loads Mesa's rasteriser: a hundred megabytes and a thread per core) unless SDL is told to use
// the driver's own framebuffer; on X11 that is shared memory with the X server, all this program
// needs. Other drivers keep SDL's choice (Wayland has no framebuffer of its own). The variable
// SDL_FRAMEBUFFER_ACCELERATION still decides when it is set.
void PreferPlainFramebuffer() {
    const char* driver = SDL_GetCurrentVideoDriver();
    if (driver != nullptr && std::strcmp(driver, "x11") == 0) SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
}

bool DisplayNamed() { return std::getenv("DISPLAY") != nullptr || std::getenv("WAYLAND_DISPLAY") != nullptr; }

// SDL asks the session bus about screen savers and input methods. With no session bus, libdbus
// would "autolaunch" one through dbus-launch: a daemon left behind by a program that never
// needed it (and a leak inside libdbus on the way). Only then is the bus turned off.
void KeepDbusFromAutolaunching() {
    if (std::getenv("DBUS_SESSION_BUS_ADDRESS") != nullptr) return;
    if (const char* runtime = std::getenv("XDG_RUNTIME_DIR")) {
        char socket[kPathBytes];
        std::snprintf(socket, sizeof socket, "%s/bus", runtime);
        struct stat found;
        if (stat(socket, &found) == 0) return;  // the user's bus, which libdbus finds there
    }
    setenv("DBUS_SESSION_BUS_ADDRESS", "disabled:", 0);
}

// SDL falls back to drivers that show nothing; a window nobody can see is no window. Asked for
// by name (SDL_VIDEODRIVER=offscreen), they are still used.
bool ShowsNothing(const char* driver) {
    return std::strcmp(driver, "offscreen") == 0 || std::strcmp(driver, "dummy") == 0 ||
           std::strcmp(driver, "evdev") == 0;
}

// SDL's drivers in its own order, less those that show nothing, and less Wayland when no
// compositor is named (its probe would print a line of its own). Empty when SDL_VIDEODRIVER
// chooses.
void ChooseDrivers(char (&list)[kDriverListBytes]) {
    list[0] = '\0';
    if (std::getenv("SDL_VIDEODRIVER") != nullptr) return;
    const bool waylandNamed = std::getenv("WAYLAND_DISPLAY") != nullptr;
    size_t used = 0;
    for (int i = 0; i < SDL_GetNumVideoDrivers(); ++i) {
        const char* driver = SDL_GetVideoDriver(i);
        if (driver == nullptr || ShowsNothing(driver)) continue;
        if (std::strcmp(driver, "wayland") == 0 && !waylandNamed) continue;
        const size_t length = std::strlen(driver);
        if (used + length + 2 > sizeof list) break;
        if (used > 0) list[used++] = ',';
        std::memcpy(list + used, driver, length + 1);
        used += length;
    }
    if (used == 0) std::strcpy(list, "none");  // not a driver: SDL then fails, as it should
}

// SDL tries X11 before Wayland, so a Wayland session runs the show through Xwayland, where the
// window places itself. A native Wayland window cannot: the compositor places it. Asked for by
// name, or with no Xwayland to be had, it still runs, without its drop and fall.
void SayWhenTheWindowCannotPlaceItself() {
    const char* driver = SDL_GetCurrentVideoDriver();
    if (driver == nullptr || std::strcmp(driver, "wayland") != 0) return;
    std::fprintf(stderr,
                 "quorvanelt: on Wayland itself the window cannot move itself (no drop, no fall); "
                 "through Xwayland it can (DISPLAY set, SDL_VIDEODRIVER unset or x11)\n");
}

// The show and its recorder as the user can start them from where they are: the show as it was
// started (build/release/quorvanelt from the source tree; quorvanelt, found on PATH, once
// installed), the recorder where it is built (tools/capture/ beside the show) or installed
// (beside it), or else by name.
void NameTheCommands(char (&show)[kPathBytes], char (&recorder)[kPathBytes]) {
    const char* path = SdlMainThread().programPath;
    const char* slash = path != nullptr ? std::strrchr(path, '/') : nullptr;
    std::snprintf(show, sizeof show, "%s", slash != nullptr ? path : "quorvanelt");
    std::snprintf(recorder, sizeof recorder, "quorvanelt-capture");
    if (slash == nullptr) return;
    const int folder = static_cast<int>(slash - path);
    for (const char* place : {"/tools/capture/quorvanelt-capture", "/quorvanelt-capture"}) {
        char candidate[kPathBytes];
        std::snprintf(candidate, sizeof candidate, "%.*s%s", folder, path, place);
        if (access(candidate, X_OK) == 0) {
            std::snprintf(recorder, sizeof recorder, "%s", candidate);
            return;
        }
    }
}

}  // namespace

bool SdlVideoStart() {
    if (SDL_WasInit(SDL_INIT_VIDEO) != 0) return true;
    SDL_SetMainReady();
    SDL_SetHint(SDL_HINT_MOUSE_DOUBLE_CLICK_TIME, kDoubleClickTime);
    SDL_SetHint(SDL_HINT_MOUSE_DOUBLE_CLICK_RADIUS, kDoubleClickRadius);
    // A Win32 program neither holds off the screen saver nor catches Ctrl+C or SIGTERM; SDL
    // would turn those signals into an SDL_QUIT, which means nothing to the window.
    SDL_SetHint(SDL_HINT_VIDEO_ALLOW_SCREENSAVER, "1");
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    // The click that brings the window forward is a click, as on Windows.
    SDL_SetHint(SDL_HINT_MOUSE_FOCUS_CLICKTHROUGH, "1");
    // A Win32 popup goes wherever it is moved, above and below the screen; a window manager
    // keeps the windows it manages on the screen. On X11 a window that places itself is
    // override-redirect: no window manager moves it, frames it or closes it (Alt+F4 reaches the
    // window as a key, and our layer's default handling closes it as Windows' does).
    SDL_SetHint(SDL_HINT_X11_FORCE_OVERRIDE_REDIRECT, "1");
    KeepDbusFromAutolaunching();
    char drivers[kDriverListBytes];
    ChooseDrivers(drivers);
    if (drivers[0] != '\0') SDL_SetHint(SDL_HINT_VIDEODRIVER, drivers);
    const bool displayNamed = DisplayNamed();
    for (int attempt = 1;; ++attempt) {
        if (SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS) == 0) {
            PreferPlainFramebuffer();
            SayWhenTheWindowCannotPlaceItself();
            return true;
        }
        if (!displayNamed || attempt == kStartAttempts) return false;
        SDL_Delay(kStartRetryPause);
    }
}

void SdlNoteProgramPath(const char* path) { SdlMainThread().programPath = path; }

void SdlReportNoDisplay() {
    const char* display = std::getenv("DISPLAY");
    char why[kPathBytes];
    if (!DisplayNamed())
        std::snprintf(why, sizeof why, "DISPLAY is not set; ");
    else if (display != nullptr && display[0] == '\0')
        std::snprintf(why, sizeof why, "DISPLAY is empty; ");
    else if (display != nullptr)
        std::snprintf(why, sizeof why, "DISPLAY %.200s could not be opened; ", display);
    else
        why[0] = '\0';
    char show[kPathBytes];
    char recorder[kPathBytes];
    NameTheCommands(show, recorder);
    std::fprintf(stderr,
                 "quorvanelt: there is no display to open a window on (%s%s); "
                 "to run without one, start it under a virtual X server: xvfb-run -a %s; "
                 "%s records the show to files without any display\n",
                 why, SDL_GetError(), show, recorder);
}

int BackendSystemMetric(int index) {
    if (index != SM_CXSCREEN && index != SM_CYSCREEN) return 0;
    if (!SdlVideoStart()) return 0;
    SDL_Rect primary;
    if (SdlMainThread().displayBounds(0, &primary) != 0) return 0;
    return index == SM_CXSCREEN ? primary.w : primary.h;
}
