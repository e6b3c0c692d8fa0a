// e2e-grab WINDOW OUT.ppm: the window's own pixels as the program drew them, as a PPM (P6).
// Under a compositing window manager (mutter) the screen may show the window half at its last
// place and half at its new one while the compositor repaints, and reading the window as it
// stands on the screen catches that; so where the window is redirected, its own pixmap is read
// instead. Elsewhere the window is read as xwd would. Exit 1 with one line when X refuses.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/Xcomposite.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

bool gFailed = false;

int NoteError(Display*, XErrorEvent*) {
    gFailed = true;
    return 0;
}

// The drawable's image, or null where X refused it.
XImage* Read(Display* display, Drawable drawable, unsigned width, unsigned height) {
    gFailed = false;
    XImage* image = XGetImage(display, drawable, 0, 0, width, height, AllPlanes, ZPixmap);
    XSync(display, False);
    if (gFailed && image != nullptr) {
        XDestroyImage(image);
        image = nullptr;
    }
    return image;
}

// The window's pixmap where a compositing manager has redirected it; null otherwise.
XImage* ReadRedirected(Display* display, Window window, unsigned width, unsigned height) {
    int event = 0, error = 0;
    if (!XCompositeQueryExtension(display, &event, &error)) return nullptr;
    gFailed = false;
    const Pixmap pixmap = XCompositeNameWindowPixmap(display, window);
    XSync(display, False);
    if (gFailed) return nullptr;  // not redirected: BadMatch
    XImage* image = Read(display, pixmap, width, height);
    XFreePixmap(display, pixmap);
    return image;
}

bool WritePpm(const char* path, XImage* image) {
    FILE* file = std::fopen(path, "wb");
    if (file == nullptr) return false;
    std::fprintf(file, "P6\n%d %d\n255\n", image->width, image->height);
    for (int y = 0; y < image->height; ++y)
        for (int x = 0; x < image->width; ++x) {
            const unsigned long pixel = XGetPixel(image, x, y);
            const unsigned char rgb[3] = {static_cast<unsigned char>(pixel >> 16 & 0xFF),
                                          static_cast<unsigned char>(pixel >> 8 & 0xFF),
                                          static_cast<unsigned char>(pixel & 0xFF)};
            std::fwrite(rgb, 1, 3, file);
        }
    return std::fclose(file) == 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3 || std::strcmp(argv[1], "--help") == 0) {
        std::fprintf(argc == 2 ? stdout : stderr, "usage: e2e-grab WINDOW OUT.ppm\n");
        return argc == 2 ? 0 : 2;
    }
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) {
        std::fprintf(stderr, "e2e-grab: no X display\n");
        return 1;
    }
    XSetErrorHandler(NoteError);
    const Window window = std::strtoul(argv[1], nullptr, 0);
    XWindowAttributes attributes{};
    gFailed = false;
    if (!XGetWindowAttributes(display, window, &attributes) || gFailed) {
        std::fprintf(stderr, "e2e-grab: no window %s\n", argv[1]);
        return 1;
    }
    const unsigned width = static_cast<unsigned>(attributes.width);
    const unsigned height = static_cast<unsigned>(attributes.height);
    XImage* image = ReadRedirected(display, window, width, height);
    if (image == nullptr) image = Read(display, window, width, height);
    if (image == nullptr) {
        std::fprintf(stderr, "e2e-grab: X gave no image of window %s\n", argv[1]);
        return 1;
    }
    const bool written = WritePpm(argv[2], image);
    XDestroyImage(image);
    XCloseDisplay(display);
    if (!written) {
        std::fprintf(stderr, "e2e-grab: cannot write %s\n", argv[2]);
        return 1;
    }
    return 0;
}
