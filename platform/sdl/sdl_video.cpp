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
// The recorder's options in the no-display line: the README's example, a video of the drop, the
// bob and the fall.
constexpr char kRecordingExample[] = "--seconds 10 --exit-at 6 --desktop 1280x720 --mp4 quorvanelt.mp4";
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

// A word as a POSIX shell reads it back: as it is when it holds nothing the shell would take
// apart, else in single quotes. Empty when it does not fit.
void ShellWord(const char* word, char* out, size_t room) {
    const bool plain = word[0] != '\0' && word[std::strspn(word, "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"
                                                                  "0123456789_./+-:=,@%")] == '\0';
    size_t used = 0;
    const auto put = [&](const char* text) {
        const size_t length = std::strlen(text);
        if (used + length + 1 > room) return false;
        std::memcpy(out + used, text, length + 1);
        used += length;
        return true;
    };
    out[0] = '\0';
    if (plain) {
        if (!put(word)) out[0] = '\0';
        return;
    }
    bool fits = put("'");
    for (const char* c = word; fits && *c != '\0'; ++c) {
        const char one[2] = {*c, '\0'};
        fits = *c == '\'' ? put("'\\''") : put(one);
    }
    if (!fits || !put("'")) out[0] = '\0';
}

bool OnPath(const char* program) {
    const char* path = std::getenv("PATH");
    if (path == nullptr) return false;
    for (const char* entry = path;;) {
        const char* end = std::strchr(entry, ':');
        const int length = static_cast<int>(end != nullptr ? end - entry : std::strlen(entry));
        char candidate[kPathBytes];
        std::snprintf(candidate, sizeof candidate, "%.*s/%s", length, length > 0 ? entry : ".", program);
        if (access(candidate, X_OK) == 0) return true;
        if (end == nullptr) return false;
        entry = end + 1;
    }
}

// The recorder as the user can start it from where the show was started: where it is built
// (tools/capture/ beside the show) or installed (beside it), else by name (found on PATH once
// its package is installed). Shell-quoted.
void NameTheRecorder(const char* showPath, char (&recorder)[kPathBytes]) {
    const char* slash = showPath != nullptr ? std::strrchr(showPath, '/') : nullptr;
    if (slash != nullptr) {
        const int folder = static_cast<int>(slash - showPath);
        for (const char* place : {"/tools/capture/quorvanelt-capture", "/quorvanelt-capture"}) {
            char candidate[kPathBytes];
            std::snprintf(candidate, sizeof candidate, "%.*s%s", folder, showPath, place);
            if (access(candidate, X_OK) == 0) {
                ShellWord(candidate, recorder, sizeof recorder);
                if (recorder[0] != '\0') return;
            }
        }
    }
    std::snprintf(recorder, sizeof recorder, "quorvanelt-capture");
}

// The source tree's run.sh where the show was built in it (build/PRESET/quorvanelt), as the
// user can start it from where the show was started; empty elsewhere (an installed show).
void NameTheSite(const char* showPath, char (&site)[kPathBytes]) {
    site[0] = '\0';
    const char* slash = showPath != nullptr ? std::strrchr(showPath, '/') : nullptr;
    if (slash == nullptr) return;  // started from PATH: installed
    char tree[kPathBytes];
    std::snprintf(tree, sizeof tree, "%.*s", static_cast<int>(slash - showPath), showPath);
    // Two folders up, by name where the path names them, else by "..".
    for (int up = 0; up < 2; ++up) {
        char* last = std::strrchr(tree, '/');
        const char* name = last != nullptr ? last + 1 : tree;
        const size_t length = std::strlen(tree);
        if (std::strcmp(tree, ".") == 0) {
            std::strcpy(tree, "..");
        } else if (name[0] == '\0' || std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) {
            if (length + 4 > sizeof tree) return;
            std::memcpy(tree + length, "/..", 4);
        } else if (last == nullptr) {
            std::strcpy(tree, ".");
        } else {
            *last = '\0';
        }
    }
    char script[kPathBytes];
    std::snprintf(script, sizeof script, "%s/run.sh", tree);
    if (access(script, X_OK) == 0) ShellWord(script, site, sizeof site);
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
            SdlMainThread().scale = DesktopScaleAsked();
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
    const char* showPath = SdlMainThread().programPath;
    char recorder[kPathBytes];
    char site[kPathBytes];
    NameTheRecorder(showPath, recorder);
    NameTheSite(showPath, site);
    // One line, each command runnable as written from where the show was started.
    std::fprintf(stderr,
                 "quorvanelt: there is no display to open a window on (%s%s); without one, record the show "
                 "to a video: %s %s%s%s%s%s\n",
                 why, SDL_GetError(), recorder, kRecordingExample, OnPath("ffmpeg") ? "" : " (once ffmpeg is installed)",
                 site[0] != '\0' ? "; or watch it in a browser: " : "", site, site[0] != '\0' ? " --web" : "");
}

int BackendSystemMetric(int index) {
    if (index != SM_CXSCREEN && index != SM_CYSCREEN) return 0;
    if (!SdlVideoStart()) return 0;
    SDL_Rect primary;
    if (SdlMainThread().displayBounds(0, &primary) != 0) return 0;
    // The screen as the program sees it on a scaled desktop: as many times smaller.
    return ToProgram(index == SM_CXSCREEN ? primary.w : primary.h);
}
