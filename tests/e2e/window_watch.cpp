// e2e-watch NAME TRACE TIMEOUT_S: waits for the top-level window titled NAME and writes its
// state every few ms, one line each, "MS mapped|unmapped X Y W H" (MS on the wall clock, X and
// Y on the root window), then "MS gone" once it is destroyed. Gives up after TIMEOUT_S seconds.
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

Window FindByName(Display* display, const char* name) {
    Window root = 0, parent = 0, *children = nullptr;
    unsigned int count = 0;
    Window found = 0;
    if (!XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count)) return 0;
    for (unsigned int i = 0; i < count && found == 0; ++i) {
        char* title = nullptr;
        windowError = false;
        if (XFetchName(display, children[i], &title) && title != nullptr) {
            if (!windowError && std::strcmp(title, name) == 0) found = children[i];
            XFree(title);
        }
    }
    if (children != nullptr) XFree(children);
    return found;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: e2e-watch NAME TRACE TIMEOUT_S\n");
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
        window = FindByName(display, argv[1]);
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
