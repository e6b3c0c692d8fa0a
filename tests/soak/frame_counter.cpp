// soak-frames TITLE OUT SECONDS: counts the frames drawn into the top-level window titled TITLE,
// by the X DAMAGE extension (each drawing request into the window is one frame), and writes one
// line a second to OUT: "MS COUNT" (MS on the wall clock). Ends when the window is destroyed
// or after SECONDS.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/Xdamage.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

namespace {

long long NowMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

bool gWindowError = false;
int NoteError(Display*, XErrorEvent*) {
    gWindowError = true;
    return 0;
}

Window FindByTitle(Display* display, const char* title) {
    Window root = 0, parent = 0, *children = nullptr;
    unsigned int count = 0;
    Window found = 0;
    if (!XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count)) return 0;
    for (unsigned int i = 0; i < count && found == 0; ++i) {
        char* name = nullptr;
        gWindowError = false;
        if (XFetchName(display, children[i], &name) && !gWindowError && name != nullptr &&
            std::strcmp(name, title) == 0)
            found = children[i];
        if (name != nullptr) XFree(name);
    }
    if (children != nullptr) XFree(children);
    return found;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc >= 2 && (std::strcmp(argv[1], "-h") == 0 || std::strcmp(argv[1], "--help") == 0)) {
        std::printf("usage: soak-frames TITLE OUT SECONDS\n"
                    "Counts the frames drawn into the window titled TITLE (X DAMAGE) and writes\n"
                    "\"MS COUNT\" once a second to OUT, until the window goes or SECONDS pass.\n");
        return 0;
    }
    if (argc != 4) {
        std::fprintf(stderr, "soak-frames: expected TITLE OUT SECONDS (see --help)\n");
        return 2;
    }
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) {
        std::fprintf(stderr, "soak-frames: cannot open the display\n");
        return 2;
    }
    int damageEvent = 0, damageError = 0;
    if (!XDamageQueryExtension(display, &damageEvent, &damageError)) {
        std::fprintf(stderr, "soak-frames: the X server has no DAMAGE extension\n");
        return 2;
    }
    XSetErrorHandler(NoteError);
    FILE* out = std::fopen(argv[2], "w");
    if (out == nullptr) {
        std::fprintf(stderr, "soak-frames: cannot write %s\n", argv[2]);
        return 2;
    }
    const long long deadline = NowMs() + std::atoll(argv[3]) * 1000;
    Window window = 0;
    while (window == 0 && NowMs() < deadline) {
        window = FindByTitle(display, argv[1]);
        if (window == 0) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    if (window == 0) {
        std::fprintf(stderr, "soak-frames: no window titled %s\n", argv[1]);
        return 1;
    }
    XSelectInput(display, window, StructureNotifyMask);
    XDamageCreate(display, window, XDamageReportRawRectangles);
    XSync(display, False);

    long long second = NowMs() / 1000;
    long frames = 0;
    bool gone = false;
    while (!gone && NowMs() < deadline) {
        while (XPending(display) > 0) {
            XEvent event;
            XNextEvent(display, &event);
            if (event.type == damageEvent + XDamageNotify) {
                // One drawing request may damage several rectangles: the last of them is one frame.
                if (!reinterpret_cast<XDamageNotifyEvent&>(event).more) ++frames;
            } else if (event.type == DestroyNotify) {
                gone = true;
            }
        }
        const long long now = NowMs();
        if (now / 1000 != second) {
            std::fprintf(out, "%lld %ld\n", second * 1000, frames);
            std::fflush(out);
            second = now / 1000;
            frames = 0;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    std::fclose(out);
    XCloseDisplay(display);
    return 0;
}
