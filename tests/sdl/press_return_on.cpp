// A helper for the message box test: waits for a window of the given title to be shown, then
// presses Return on it as a user would. Exit code 0 when it did, 1 when no such window came.
// A process of its own: SDL shows its box from a forked child, and a fork while another thread
// of the same process is inside Xlib can leave that child stuck on Xlib's lock.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "tests/sdl/x_client.h"

namespace {

constexpr auto kLookEvery = std::chrono::milliseconds(20);

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3 || TestDisplay() == nullptr) return 2;
    const char* title = argv[1];
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(std::atoi(argv[2]));
    while (std::chrono::steady_clock::now() < deadline) {
        const Window window = FindWindowTitled(title);
        WindowPlace place{};
        if (window != None && PlaceOf(window, &place) && place.viewable) {
            char id[32], x[16], y[16];
            std::snprintf(id, sizeof id, "%lu", window);
            std::snprintf(x, sizeof x, "%d", place.x + place.width / 2);
            std::snprintf(y, sizeof y, "%d", place.y + place.height / 2);
            return Xdotool({"windowfocus", id, "mousemove", x, y, "key", "Return"}) == 0 ? 0 : 1;
        }
        std::this_thread::sleep_for(kLookEvery);
    }
    return 1;
}
