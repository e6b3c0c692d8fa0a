// e2e-colour-shots OUT SECONDS COLOUR: screenshots of the whole screen at random moments (5 to
// 25 ms apart) for SECONDS, or until killed; for each, one line "MS COUNT" in OUT: the wall
// clock in ms and how many pixels are exactly COLOUR (0xRRGGBB). A screenshot X refuses (as
// it may while a window moves) is skipped. Through shared memory, so that the shots load the X
// server (and so slow the show they watch) as little as can be.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <sys/ipc.h>
#include <sys/shm.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <thread>

namespace {

constexpr int kShortestGapMs = 5;
constexpr int kLongestGapMs = 25;

volatile std::sig_atomic_t gStop = 0;

void Stop(int) { gStop = 1; }

int IgnoreError(Display*, XErrorEvent*) { return 0; }

long long NowMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

long CountColour(XImage* image, unsigned long colour) {
    long count = 0;
    for (int y = 0; y < image->height; ++y)
        for (int x = 0; x < image->width; ++x)
            if ((XGetPixel(image, x, y) & 0xFFFFFF) == colour) ++count;
    return count;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: e2e-colour-shots OUT SECONDS COLOUR\n");
        return 2;
    }
    FILE* out = std::fopen(argv[1], "w");
    Display* display = XOpenDisplay(nullptr);
    if (out == nullptr || display == nullptr) {
        std::fprintf(stderr, "e2e-colour-shots: cannot open %s or the display\n", argv[1]);
        return 1;
    }
    const long long end = NowMs() + static_cast<long long>(std::atof(argv[2]) * 1000);
    const unsigned long colour = std::strtoul(argv[3], nullptr, 16);
    std::signal(SIGTERM, Stop);
    std::signal(SIGINT, Stop);
    XSetErrorHandler(IgnoreError);
    const Window root = DefaultRootWindow(display);
    const int screen = DefaultScreen(display);
    const int width = DisplayWidth(display, screen);
    const int height = DisplayHeight(display, screen);
    XShmSegmentInfo segment{};
    XImage* shared = nullptr;
    if (XShmQueryExtension(display)) {
        shared = XShmCreateImage(display, DefaultVisual(display, screen), DefaultDepth(display, screen), ZPixmap,
                                 nullptr, &segment, width, height);
        if (shared != nullptr) {
            segment.shmid = shmget(IPC_PRIVATE, static_cast<size_t>(shared->bytes_per_line) * height, IPC_CREAT | 0600);
            segment.shmaddr = shared->data = static_cast<char*>(shmat(segment.shmid, nullptr, 0));
            segment.readOnly = False;
            if (segment.shmid < 0 || !XShmAttach(display, &segment)) shared = nullptr;
            XSync(display, False);
            shmctl(segment.shmid, IPC_RMID, nullptr);  // gone once both sides detach
        }
    }
    std::mt19937 random(static_cast<unsigned>(NowMs()));
    std::uniform_int_distribution<int> gap(kShortestGapMs, kLongestGapMs);
    while (!gStop && NowMs() < end) {
        const long long at = NowMs();
        if (shared != nullptr) {
            if (XShmGetImage(display, root, shared, 0, 0, AllPlanes)) std::fprintf(out, "%lld %ld\n", at, CountColour(shared, colour));
        } else if (XImage* image = XGetImage(display, root, 0, 0, width, height, AllPlanes, ZPixmap)) {
            std::fprintf(out, "%lld %ld\n", at, CountColour(image, colour));
            XDestroyImage(image);
        }
        std::fflush(out);
        std::this_thread::sleep_for(std::chrono::milliseconds(gap(random)));
    }
    std::fclose(out);
    XCloseDisplay(display);
    return 0;
}
