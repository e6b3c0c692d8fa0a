// A small X client of the tests' own, on its own connection (SDL has another).
#include "tests/sdl/x_client.h"

#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <vector>

extern char** environ;

namespace {

constexpr int kSearchDepth = 3;      // root, a window manager's frame, the client
constexpr int kMaxArguments = 32;
constexpr long kMotifHintsFields = 5;
constexpr long kMotifDecorationsFlag = 1L << 1;

Display* gDisplay;
bool gOpenTried;

// Up to `most` 32-bit items of a window's property of `type` (AnyPropertyType: any), as Xlib hands
// them over: as longs. None where the property is absent, of another type or not 32-bit.
std::vector<long> PropertyItems(Display* display, Window window, const char* property, Atom type, long most) {
    Atom actualType = None;
    int format = 0;
    unsigned long count = 0;
    unsigned long remaining = 0;
    unsigned char* data = nullptr;
    std::vector<long> items;
    if (XGetWindowProperty(display, window, XInternAtom(display, property, False), 0, most, False, type, &actualType,
                           &format, &count, &remaining, &data) != Success)
        return items;
    if (data != nullptr && format == 32) {
        const long* longs = reinterpret_cast<const long*>(data);
        items.assign(longs, longs + count);
    }
    if (data != nullptr) XFree(data);
    return items;
}

// Another client's window may vanish while we look at it; that is not an error here.
int IgnoreXError(Display*, XErrorEvent*) { return 0; }

class TolerateXErrors {
public:
    explicit TolerateXErrors(Display* display) : display_(display), previous_(XSetErrorHandler(IgnoreXError)) {}
    ~TolerateXErrors() {
        XSync(display_, False);
        XSetErrorHandler(previous_);
    }

private:
    Display* display_;
    XErrorHandler previous_;
};

// Compares the bytes of WM_NAME whatever its type: SDL's message box names itself in UTF-8.
bool TitleIs(Display* display, Window window, const char* title) {
    XTextProperty name{};
    if (XGetWMName(display, window, &name) == 0 || name.value == nullptr) return false;
    const size_t length = std::strlen(title);
    const bool same = name.format == 8 && name.nitems == length && std::memcmp(name.value, title, length) == 0;
    XFree(name.value);
    return same;
}

Window Search(Display* display, Window parent, const char* title, int depth) {
    Window root = None;
    Window ancestor = None;
    Window* children = nullptr;
    unsigned int count = 0;
    if (XQueryTree(display, parent, &root, &ancestor, &children, &count) == 0) return None;
    Window found = None;
    for (unsigned int i = count; i-- > 0 && found == None;)  // topmost first
        if (TitleIs(display, children[i], title)) found = children[i];
    for (unsigned int i = count; i-- > 0 && found == None && depth > 1;)
        found = Search(display, children[i], title, depth - 1);
    if (children != nullptr) XFree(children);
    return found;
}

int ShiftOf(unsigned long mask) {
    int shift = 0;
    while (mask != 0 && (mask & 1) == 0) {
        mask >>= 1;
        ++shift;
    }
    return shift;
}

}  // namespace

Display* TestDisplay() {
    // Xvfb now and then resets a connection made while others come and go: try again a little.
    constexpr int kOpenAttempts = 50;
    constexpr useconds_t kOpenPause = 20'000;  // us
    if (!gOpenTried) {
        gOpenTried = true;
        for (int attempt = 0; attempt < kOpenAttempts && gDisplay == nullptr; ++attempt) {
            gDisplay = XOpenDisplay(nullptr);
            if (gDisplay == nullptr) usleep(kOpenPause);
        }
    }
    return gDisplay;
}

Window FindWindowTitled(const char* title) { return FindWindowTitledOn(TestDisplay(), title); }

Window FindWindowTitledOn(Display* display, const char* title) {
    TolerateXErrors tolerant(display);
    return Search(display, DefaultRootWindow(display), title, kSearchDepth);
}

bool PlaceOf(Window window, WindowPlace* place) { return PlaceOfOn(TestDisplay(), window, place); }

bool PlaceOfOn(Display* display, Window window, WindowPlace* place) {
    TolerateXErrors tolerant(display);
    XWindowAttributes attributes;
    if (XGetWindowAttributes(display, window, &attributes) == 0) return false;
    Window child = None;
    if (!XTranslateCoordinates(display, window, DefaultRootWindow(display), 0, 0, &place->x, &place->y, &child))
        return false;
    place->width = attributes.width;
    place->height = attributes.height;
    place->viewable = attributes.map_state == IsViewable;
    return true;
}

bool HasAtomInProperty(Window window, const char* property, const char* value) {
    Display* display = TestDisplay();
    const Atom wanted = XInternAtom(display, value, False);
    for (const long atom : PropertyItems(display, window, property, XA_ATOM, 64))
        if (static_cast<Atom>(atom) == wanted) return true;
    return false;
}

long MotifDecorations(Window window) {
    const std::vector<long> fields =  // flags, functions, decorations, ...
        PropertyItems(TestDisplay(), window, "_MOTIF_WM_HINTS", AnyPropertyType, kMotifHintsFields);
    return fields.size() >= 3 && (fields[0] & kMotifDecorationsFlag) ? fields[2] : -1;
}

bool WindowManagerRunning() {
    Display* display = TestDisplay();
    return !PropertyItems(display, DefaultRootWindow(display), "_NET_SUPPORTING_WM_CHECK", XA_WINDOW, 1).empty();
}

bool StackedAbove(Window upper, Window lower) {
    Display* display = TestDisplay();
    Window root = None, parent = None, *children = nullptr;
    unsigned int count = 0;
    if (!XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count)) return false;
    int upperAt = -1, lowerAt = -1;
    for (unsigned int i = 0; i < count; ++i) {  // bottom first
        if (children[i] == upper) upperAt = static_cast<int>(i);
        if (children[i] == lower) lowerAt = static_cast<int>(i);
    }
    if (children != nullptr) XFree(children);
    return upperAt > lowerAt && lowerAt >= 0;
}

void WarpPointer(int x, int y) {
    Display* display = TestDisplay();
    XWarpPointer(display, None, DefaultRootWindow(display), 0, 0, 0, 0, x, y);
    XSync(display, False);
}

bool ReadScreen(int x, int y, int width, int height, uint32_t* pixels) {
    Display* display = TestDisplay();
    XImage* image = XGetImage(display, DefaultRootWindow(display), x, y, static_cast<unsigned>(width),
                              static_cast<unsigned>(height), AllPlanes, ZPixmap);
    if (image == nullptr) return false;
    const int redShift = ShiftOf(image->red_mask);
    const int greenShift = ShiftOf(image->green_mask);
    const int blueShift = ShiftOf(image->blue_mask);
    for (int row = 0; row < height; ++row)
        for (int column = 0; column < width; ++column) {
            const unsigned long p = XGetPixel(image, column, row);
            const uint32_t red = static_cast<uint32_t>((p & image->red_mask) >> redShift);
            const uint32_t green = static_cast<uint32_t>((p & image->green_mask) >> greenShift);
            const uint32_t blue = static_cast<uint32_t>((p & image->blue_mask) >> blueShift);
            pixels[row * width + column] = (red << 16) | (green << 8) | blue;
        }
    XDestroyImage(image);
    return true;
}

void RequestClose(Window window) {
    Display* display = TestDisplay();
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    XSendEvent(display, window, False, NoEventMask, &event);
    XSync(display, False);
}

int StartProgram(const char* program, std::initializer_list<const char*> arguments) {
    char* argv[kMaxArguments];
    int count = 0;
    argv[count++] = const_cast<char*>(program);
    for (const char* argument : arguments)
        if (count < kMaxArguments - 1) argv[count++] = const_cast<char*>(argument);
    argv[count] = nullptr;
    pid_t child = 0;
    if (posix_spawnp(&child, program, nullptr, nullptr, argv, environ) != 0) return -1;
    return child;
}

int FinishProgram(int process, int patienceMs) {
    if (process < 0) return -1;
    constexpr int kStepMs = 10;
    int status = 0;
    for (int waited = 0; waited <= patienceMs; waited += kStepMs) {
        if (waitpid(process, &status, WNOHANG) == process) return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        usleep(kStepMs * 1000);
    }
    kill(process, SIGKILL);
    waitpid(process, &status, 0);
    return -1;
}

int Xdotool(std::initializer_list<const char*> arguments) {
    constexpr int kPatienceMs = 10'000;
    return FinishProgram(StartProgram("xdotool", arguments), kPatienceMs);
}
