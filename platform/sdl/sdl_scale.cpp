// The desktop's scale: how many screen pixels show one of the program's. Windows shows a program
// that is not DPI aware (as this one is not) enlarged on a scaled screen, its coordinates those
// of a screen as many times smaller; on X11 the show does the same itself, by a whole number:
// GDK_SCALE where it is set (as GTK takes it), else the Xft.dpi resource, which GNOME and KDE
// set to 96 times their scale, over 96 and rounded.
#include <X11/Xlib.h>
#include <X11/Xresource.h>

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "platform/sdl/sdl_backend.h"

namespace {

constexpr double kUnscaledDpi = 96;

// A whole number from 1 to kLargestScale, written as digits alone; 0 otherwise.
int WholeScale(const char* text) {
    if (text == nullptr || text[0] == '\0' || std::strspn(text, "0123456789") != std::strlen(text)) return 0;
    if (std::strlen(text) > 2) return 0;
    const int scale = std::atoi(text);
    return scale >= 1 && scale <= kLargestScale ? scale : 0;
}

// Xft.dpi as the resource database has it (wildcards and all, as Xlib reads them); 0 if unset
// or not a number above 0.
double XftDpi(const char* resources) {
    if (resources == nullptr) return 0;
    XrmInitialize();
    XrmDatabase database = XrmGetStringDatabase(resources);
    if (database == nullptr) return 0;
    char* type = nullptr;
    XrmValue value{};
    double dpi = 0;
    if (XrmGetResource(database, "Xft.dpi", "Xft.Dpi", &type, &value) && value.addr != nullptr) {
        char* end = nullptr;
        const double read = std::strtod(value.addr, &end);
        if (end != value.addr && std::isfinite(read) && read > 0) dpi = read;
    }
    XrmDestroyDatabase(database);
    return dpi;
}

}  // namespace

int DesktopScale(const char* gdkScale, const char* resources) {
    if (const int scale = WholeScale(gdkScale)) return scale;
    const double dpi = XftDpi(resources);
    if (dpi <= 0) return 1;
    const double rounded = std::floor(dpi / kUnscaledDpi + 0.5);
    if (rounded < 1) return 1;
    return rounded > kLargestScale ? kLargestScale : static_cast<int>(rounded);
}

int DesktopScaleAsked() {
    // Only X11 windows are scaled here: a Wayland compositor enlarges a window that is not
    // scale-aware itself.
    const char* driver = SDL_GetCurrentVideoDriver();
    if (driver == nullptr || std::strcmp(driver, "x11") != 0) return 1;
    const char* gdkScale = std::getenv("GDK_SCALE");
    if (WholeScale(gdkScale) != 0) return DesktopScale(gdkScale, nullptr);
    // SDL's connection has no window to be reached through yet: a short one of our own.
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) return 1;
    const int scale = DesktopScale(nullptr, XResourceManagerString(display));
    XCloseDisplay(display);
    return scale;
}

int ToScreen(int programPx) {
    // Far beyond any place X can have (its positions are 16-bit), and far enough from int's
    // ends that a display's corner can still be added.
    constexpr long long kFarthest = 1 << 30;
    const long long screenPx = static_cast<long long>(programPx) * SdlMainThread().scale;
    if (screenPx > kFarthest) return static_cast<int>(kFarthest);
    return screenPx < -kFarthest ? static_cast<int>(-kFarthest) : static_cast<int>(screenPx);
}

// Rounded toward minus infinity, so that a place left of the window stays left of it.
int ScaledDown(int screenPx, int scale) {
    const long long px = screenPx;
    return static_cast<int>(px >= 0 ? px / scale : -((-px + scale - 1) / scale));
}

int ToProgram(int screenPx) { return ScaledDown(screenPx, SdlMainThread().scale); }

int ToProgramCeiling(int screenPx) { return -ScaledDown(-screenPx, SdlMainThread().scale); }
