// What the browser gives the show's threads: its clock, sleeping, and waiting on a field of the
// bridge until the page writes it. And the description of the bridge the page reads it by.
#include <emscripten.h>
#include <emscripten/html5.h>
#include <emscripten/threading.h>

#include <chrono>
#include <thread>

#include "platform/web/web_backend.h"

namespace {

constexpr double kTicksPerMs = 10000;  // 100 ns

}  // namespace

uint64_t BackendMonotonicNow() {
    // performance.now(): ms since the page (or this worker) began, fractional; unlike Date.now()
    // it never moves with the computer's clock.
    return static_cast<uint64_t>(emscripten_get_now() * kTicksPerMs);
}

// NOTE: runs on the pump thread (and on the frame loop's, where GetMessageA waits).
void BackendSleep(DWORD milliseconds) { std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds)); }

void WebWaitWhileEqual(std::atomic<int32_t>& value, int32_t expected, int timeoutMs) {
    emscripten_futex_wait(&value, static_cast<uint32_t>(expected), timeoutMs);
}

void WebNotify(std::atomic<int32_t>& value) { emscripten_futex_wake(&value, INT32_MAX); }

// The page's map of the bridge: byte addresses in the module's memory.
EM_JS(void, qz_web_tell_page, (
    int screenWidth, int screenHeight,
    int windowState, int windowSerial, int windowX, int windowY, int windowWidth, int windowHeight, int windowTitle,
    int framePresented, int frameDisplayed, int framePixels,
    int boxState, int boxText, int boxCaption,
    int soundAvailable, int ringBytes, int playing, int play, int consumed, int published, int resumeAt,
    int suspended, int ring), {
    Module['bridge'] = {
        screenWidth: screenWidth, screenHeight: screenHeight,
        window: { state: windowState, serial: windowSerial, x: windowX, y: windowY,
                  width: windowWidth, height: windowHeight, title: windowTitle },
        frame: { presented: framePresented, displayed: frameDisplayed, pixels: framePixels },
        box: { state: boxState, text: boxText, caption: boxCaption },
        sound: { available: soundAvailable, ringBytes: ringBytes, playing: playing, play: play,
                 consumed: consumed, published: published, resumeAt: resumeAt, suspended: suspended,
                 ring: ring },
    };
});

namespace {

template <typename T>
int Address(T& field) {
    return static_cast<int>(reinterpret_cast<uintptr_t>(&field));
}

}  // namespace

extern "C" EMSCRIPTEN_KEEPALIVE void qz_web_describe() {
    WebBridge& b = gWebBridge;
    qz_web_tell_page(Address(b.screenWidth), Address(b.screenHeight), Address(b.window.state),
                     Address(b.window.serial), Address(b.window.x), Address(b.window.y), Address(b.window.width),
                     Address(b.window.height), Address(b.window.title), Address(b.frame.presented),
                     Address(b.frame.displayed), Address(b.frame.rgba), Address(b.box.state), Address(b.box.text),
                     Address(b.box.caption), Address(b.sound.available), Address(b.sound.ringBytes),
                     Address(b.sound.playing), Address(b.sound.play), Address(b.sound.consumed),
                     Address(b.sound.published), Address(b.sound.resumeAt), Address(b.sound.suspended),
                     Address(b.sound.ring));
}
