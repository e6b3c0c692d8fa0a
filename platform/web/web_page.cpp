// The calls the page makes into the show, on the browser's main thread: the screen's size, the
// sound device it opened, the input it sees, and what it has displayed or dismissed. They only
// write the bridge; the show's threads take it from there.
#include <cstring>

#include "platform/web/web_bridge.h"

WebBridge gWebBridge;

namespace {

bool PushInput(const WebInputEvent& event) {
    WebInputQueue& queue = gWebBridge.input;
    const uint32_t written = queue.written.load(std::memory_order_relaxed);
    if (written - queue.taken.load(std::memory_order_acquire) == kWebInputQueueLength) return false;
    queue.events[written % kWebInputQueueLength] = event;
    queue.written.store(written + 1, std::memory_order_release);
    return true;
}

}  // namespace

extern "C" {

void qz_web_set_screen(int width, int height) {
    gWebBridge.screenWidth.store(width);
    gWebBridge.screenHeight.store(height);
}

void qz_web_set_sound(int available) { gWebBridge.sound.available.store(available != 0 ? 1 : 0); }

int qz_web_key_down(const char* key, const char* code, int flags) {
    WPARAM virtualKey = 0;
    // Letters and digits by what the layout makes of the key, as Windows names them; the rest by place.
    if (key != nullptr && key[0] != '\0' && key[1] == '\0') {
        const char c = key[0];
        if (c >= 'a' && c <= 'z') virtualKey = static_cast<WPARAM>(c - 'a' + 'A');
        if ((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) virtualKey = static_cast<WPARAM>(c);
    }
    const bool keypad = code != nullptr && std::strncmp(code, "Numpad", 6) == 0;  // keeps its own keys
    if (virtualKey == 0 || keypad) virtualKey = WebVirtualKeyOf(code);
    if (virtualKey == 0) return 0;
    PushInput({kWebKeyDown, static_cast<int32_t>(virtualKey), 0, 0, 0, flags});
    return 1;
}

void qz_web_mouse(int kind, int button, int x, int y, int detail, int flags) {
    if (kind != kWebMouseDown && kind != kWebMouseUp && kind != kWebMouseMove) return;
    PushInput({kind, button, x, y, detail, flags});
}

void qz_web_frame_displayed(int presented) {
    gWebBridge.frame.displayed.store(presented);
    WebNotify(gWebBridge.frame.displayed);
}

void qz_web_box_dismissed() {
    gWebBridge.box.state.store(kWebBoxDismissed);
    WebNotify(gWebBridge.box.state);
}

}  // extern "C"
