// The program's one window as the page shows it: a canvas placed on the page (the screen) where
// the window is, holding the last frame presented; and the message box as the page's dialog.
#include <chrono>
#include <cstdio>
#include <cstring>

#include "platform/web/web_backend.h"

namespace {

using Clock = std::chrono::steady_clock;

void CopyText(char* to, int capacity, const char* from) {
    std::strncpy(to, from != nullptr ? from : "", static_cast<size_t>(capacity) - 1);
    to[capacity - 1] = '\0';
}

bool WindowExists() {
    const int32_t state = gWebBridge.window.state.load();
    return state == kWebWindowHidden || state == kWebWindowShown;
}

}  // namespace

void WebWaitForDisplay() {
    WebFrame& frame = gWebBridge.frame;
    const int32_t presented = frame.presented.load();
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(kWebDisplayPatienceMs);
    for (;;) {
        const int32_t displayed = frame.displayed.load();
        if (displayed == presented) return;
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0) return;  // a hidden page draws nothing; the show goes on unseen
        WebWaitWhileEqual(frame.displayed, displayed, static_cast<int>(left));
    }
}

bool BackendCreateWindow(int x, int y, int width, int height, const char* title) {
    if (width <= 0 || height <= 0 || width > kWebMaxWindowWidth || height > kWebMaxWindowHeight) {
        std::fprintf(stderr, "quorvanelt: cannot open a %dx%d window: the page holds at most %dx%d\n", width, height,
                     kWebMaxWindowWidth, kWebMaxWindowHeight);
        return false;
    }
    if (WindowExists()) {
        std::fprintf(stderr, "quorvanelt: cannot open a second window on the page\n");
        return false;
    }
    WebWindow& window = gWebBridge.window;
    CopyText(window.title, kWebTitleBytes, title);
    window.x.store(x);
    window.y.store(y);
    window.width.store(width);
    window.height.store(height);
    // A new window starts black, as a canvas does.
    std::memset(gWebBridge.frame.rgba, 0, sizeof gWebBridge.frame.rgba);
    window.serial.fetch_add(1);
    window.state.store(kWebWindowHidden);
    return true;
}

void BackendShowWindow() {
    if (gWebBridge.window.state.load() == kWebWindowHidden) gWebBridge.window.state.store(kWebWindowShown);
}

void BackendMoveWindow(int x, int y) {
    gWebBridge.window.x.store(x);
    gWebBridge.window.y.store(y);
}

void BackendDestroyWindow() {
    if (WindowExists()) gWebBridge.window.state.store(kWebWindowDestroyed);
}

int BackendSystemMetric(int index) {
    if (index == SM_CXSCREEN) return gWebBridge.screenWidth.load();
    if (index == SM_CYSCREEN) return gWebBridge.screenHeight.load();
    return 0;
}

void BackendPresent(int x, int y, int width, int height, const uint32_t* pixels, int pitch) {
    if (!WindowExists() || pixels == nullptr || width <= 0 || height <= 0) return;
    // The page may still be copying the last frame out: never write under it.
    WebWaitForDisplay();
    const long long windowWidth = gWebBridge.window.width.load();
    const long long windowHeight = gWebBridge.window.height.load();
    // In long long: a block placed far off the window must not overflow the clipping.
    const long long left = x > 0 ? x : 0;
    const long long top = y > 0 ? y : 0;
    const long long right = static_cast<long long>(x) + width < windowWidth ? static_cast<long long>(x) + width : windowWidth;
    const long long bottom =
        static_cast<long long>(y) + height < windowHeight ? static_cast<long long>(y) + height : windowHeight;
    if (left >= right || top >= bottom) return;
    uint32_t* target = gWebBridge.frame.rgba;
    for (long long row = top; row < bottom; ++row) {
        const uint32_t* from = pixels + (row - y) * pitch + (left - x);
        uint32_t* to = target + row * windowWidth + left;
        for (long long column = left; column < right; ++column) *to++ = WebCanvasPixel(*from++);
    }
    gWebBridge.frame.presented.fetch_add(1, std::memory_order_release);
}

int BackendMessageBox(const char* text, const char* caption, unsigned) {
    // The program asks only for a warning with OK; the page's dialog is modal and has no other button.
    WebMessageBox& box = gWebBridge.box;
    CopyText(box.text, kWebBoxTextBytes, text);
    CopyText(box.caption, kWebBoxCaptionBytes, caption);
    box.state.store(kWebBoxAsked);
    constexpr int kLongWaitMs = 1000;
    while (box.state.load() == kWebBoxAsked) WebWaitWhileEqual(box.state, kWebBoxAsked, kLongWaitMs);
    box.state.store(kWebBoxIdle);
    return IDOK;
}
