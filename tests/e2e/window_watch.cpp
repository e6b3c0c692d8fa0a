// e2e-watch NAME TRACE TIMEOUT_S: waits for the top-level window titled NAME and writes its
// state every few ms, one line each, "MS mapped|unmapped X Y W H" (MS on the wall clock, X and
// Y on the root window), then "MS gone" once it is destroyed. Gives up after TIMEOUT_S seconds.
// e2e-watch --find NAME TIMEOUT_S: prints the id of the first mapped top-level window titled
// NAME once there is one (exit 1 if none came). Top-level: a child of the root, or a window
// manager's frame's client.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

namespace {

constexpr auto kPollInterval = std::chrono::milliseconds(5);

bool windowError = false;

int NoteError(Display*, XErrorEvent*) {
    windowError = true;  // BadWindow: destroyed between two requests
    return 0;
}

long long NowMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// Whether the window's title property (of whatever text type: toolkits store WM_NAME as STRING
// or UTF8_STRING) is exactly `name`.
bool TitleIs(Display* display, Window window, Atom property, const char* name) {
    Atom type = 0;
    int format = 0;
    unsigned long length = 0, after = 0;
    unsigned char* data = nullptr;
    windowError = false;
    const bool read = XGetWindowProperty(display, window, property, 0, 256, False, AnyPropertyType, &type, &format,
                                         &length, &after, &data) == Success;
    XSync(display, False);
    const bool same = read && !windowError && data != nullptr && format == 8 && length == std::strlen(name) &&
                      std::memcmp(data, name, length) == 0;
    if (data != nullptr) XFree(data);
    return same;
}

// Below a window manager's frames too: a managed window is a child (or grandchild) of its frame.
constexpr int kFrameDepth = 3;

Window FindBelow(Display* display, Window parentWindow, const char* name, bool mappedOnly, int depth) {
    const Atom netName = XInternAtom(display, "_NET_WM_NAME", False);
    Window root = 0, parent = 0, *children = nullptr;
    unsigned int count = 0;
    Window found = 0;
    windowError = false;
    const bool listed = XQueryTree(display, parentWindow, &root, &parent, &children, &count) != 0;
    XSync(display, False);
    if (!listed || windowError) return 0;
    // The children first, then below them: a window of its own (the show's) is found at once.
    for (unsigned int i = 0; i < count && found == 0; ++i) {
        if (!TitleIs(display, children[i], XA_WM_NAME, name) && !TitleIs(display, children[i], netName, name)) continue;
        XWindowAttributes attributes;
        windowError = false;
        const bool known = XGetWindowAttributes(display, children[i], &attributes) != 0;
        XSync(display, False);
        if (known && !windowError && (!mappedOnly || attributes.map_state == IsViewable)) found = children[i];
    }
    for (unsigned int i = 0; i < count && found == 0 && depth > 1; ++i)
        found = FindBelow(display, children[i], name, mappedOnly, depth - 1);
    if (children != nullptr) XFree(children);
    return found;
}

// The show's own window is the root's child (no window manager frames it), and found without
// delay; a box the window manager frames is looked for below the frames too.
Window FindByName(Display* display, const char* name, bool mappedOnly) {
    return FindBelow(display, DefaultRootWindow(display), name, mappedOnly, mappedOnly ? kFrameDepth : 1);
}

}  // namespace

int FindMapped(const char* name, double timeoutSeconds) {
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) {
        std::fprintf(stderr, "e2e-watch: cannot open the display\n");
        return 2;
    }
    XSetErrorHandler(NoteError);
    const long long deadline = NowMs() + static_cast<long long>(timeoutSeconds * 1000);
    while (NowMs() <= deadline) {
        if (const Window window = FindByName(display, name, true)) {
            std::printf("0x%lx\n", window);
            return 0;
        }
        std::this_thread::sleep_for(kPollInterval);
    }
    return 1;
}

int main(int argc, char** argv) {
    if (argc == 4 && std::strcmp(argv[1], "--find") == 0) return FindMapped(argv[2], std::atof(argv[3]));
    if (argc != 4) {
        std::fprintf(stderr, "usage: e2e-watch NAME TRACE TIMEOUT_S | --find NAME TIMEOUT_S\n");
        return 2;
    }
    FILE* trace = std::fopen(argv[2], "w");
    Display* display = XOpenDisplay(nullptr);
    if (trace == nullptr || display == nullptr) {
        std::fprintf(stderr, "e2e-watch: cannot open %s\n", trace == nullptr ? argv[2] : "the display");
        return 2;
    }
    XSetErrorHandler(NoteError);
    const long long deadline = NowMs() + static_cast<long long>(std::atof(argv[3]) * 1000);

    Window window = 0;
    while (window == 0) {
        if (NowMs() > deadline) {
            std::fprintf(trace, "# no window named \"%s\"\n", argv[1]);
            return 1;
        }
        window = FindByName(display, argv[1], false);
        if (window == 0) std::this_thread::sleep_for(kPollInterval);
    }
    std::fprintf(trace, "# window 0x%lx \"%s\"\n", window, argv[1]);
    std::fflush(trace);

    while (NowMs() <= deadline) {
        windowError = false;
        XWindowAttributes attributes;
        int x = 0, y = 0;
        Window child = 0;
        const bool known = XGetWindowAttributes(display, window, &attributes) != 0 &&
                           XTranslateCoordinates(display, window, DefaultRootWindow(display), 0, 0, &x, &y, &child);
        XSync(display, False);
        if (!known || windowError) {
            std::fprintf(trace, "%lld gone\n", NowMs());
            return 0;
        }
        std::fprintf(trace, "%lld %s %d %d %d %d\n", NowMs(), attributes.map_state == IsViewable ? "mapped" : "unmapped",
                     x, y, attributes.width, attributes.height);
        std::fflush(trace);
        std::this_thread::sleep_for(kPollInterval);
    }
    std::fprintf(trace, "# still there after %s s\n", argv[3]);
    return 1;
}
