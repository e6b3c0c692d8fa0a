// The recording backend: a virtual screen and window for our own Win32 layer, the frame clock,
// the exit click, and the frames recorded, handed to the sink as the frames drawn finish.
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <thread>
#include <vector>

#include "platform/recording/lock_step.h"
#include "platform/recording/recording.h"
#include "platform/recording/recording_sound.h"
#include "platform/win32/backend.h"
#include "platform/win32/inspect.h"

namespace recording {
namespace {

constexpr uint64_t kClockStart = 133'485'408'000'000'000ull;  // 100 ns: where the counter starts (any value)
constexpr int kAbandonExit = 1;
// Played and not yet handed out: less than one recorded frame's span, and one drawn frame's.
constexpr int kMaxWaitingSamples = 2 * kMaxFrameSamples;

struct Window {
    bool alive, shown;
    int x, y, width, height;
    std::vector<uint32_t> pixels;  // what the window shows, top row first
};

// The recording as it goes, all on the main thread (the pump's side is the lock step's and the
// sound device's); a new recording starts from a fresh one.
struct Recording {
    Settings settings;
    Window window{};
    std::vector<uint32_t> screen{};  // desktop mode: the whole screen, composed per frame
    int64_t frameStarts = 0;  // PeekMessageA calls: the frame drawn under way is frameStarts - 1
    bool over = false;        // nothing more is recorded
    bool clicked = false;
    Outcome outcome{0, false, -1};  // .frames: recorded so far, and the number of the next
    // The samples played from waitingFrom on, not yet handed out with a recorded frame.
    int16_t waiting[kMaxWaitingSamples] = {};
    int waitingCount = 0;
    int64_t waitingFrom = 0;
    // A recorded frame whose picture is known but whose span the device has not played to the
    // end: a copy of the picture. With one rate for both there is never one; there is never more
    // than one.
    bool held = false;
    std::vector<uint32_t> heldPixels{};
    int heldWidth = 0, heldHeight = 0;
};
Recording gRecording;

[[noreturn]] void Abandon(const char* why) {
    if (gRecording.settings.abandon) gRecording.settings.abandon(why);
    std::fprintf(stderr, "recording: %s\n", why);
    std::fflush(stderr);
    _exit(kAbandonExit);
}

void StopRecording() {
    gRecording.over = true;
    {
        std::lock_guard<std::mutex> hold(LockStepMutex());
        StopKeepingSamples();
    }
    ReleasePump();
}

// Copies a block of pixels (pitch in pixels) into a width x height image at (x, y), clipped.
void CopyClipped(const uint32_t* from, int fromWidth, int fromHeight, long pitch, int x, int y, uint32_t* to, int width,
                 int height) {
    const int left = std::max(0, -x);
    const int right = std::min(fromWidth, width - x);
    if (left >= right) return;
    for (int row = std::max(0, -y); row < fromHeight && y + row < height; ++row)
        std::copy_n(from + row * pitch + left, right - left, to + static_cast<size_t>(y + row) * width + x + left);
}

const uint32_t* ComposeFrame(int* width, int* height) {
    Recording& r = gRecording;
    if (!r.settings.desktop) {
        *width = r.window.width;
        *height = r.window.height;
        return r.window.pixels.data();
    }
    std::fill(r.screen.begin(), r.screen.end(), kDesktopColour);
    if (r.window.alive && r.window.shown)
        CopyClipped(r.window.pixels.data(), r.window.width, r.window.height, r.window.width, r.window.x, r.window.y,
                    r.screen.data(), r.settings.screenWidth, r.settings.screenHeight);
    *width = r.settings.screenWidth;
    *height = r.settings.screenHeight;
    return r.screen.data();
}

bool NextFrameHeard() {
    const Recording& r = gRecording;
    return r.waitingFrom + r.waitingCount >= FirstSampleOf(r.outcome.frames + 1, r.settings.fps);
}

// The next recorded frame goes out with its span of the sound.
void HandOut(const uint32_t* pixels, int width, int height) {
    Recording& r = gRecording;
    const int64_t frame = r.outcome.frames;
    Frame out{};
    out.index = frame;
    out.pixels = pixels;
    out.width = width;
    out.height = height;
    out.samples = r.waiting;
    out.sampleCount = static_cast<int>(FirstSampleOf(frame + 1, r.settings.fps) - FirstSampleOf(frame, r.settings.fps));
    if (r.settings.sink) r.settings.sink(out);
    ++r.outcome.frames;
    r.waitingCount -= out.sampleCount;
    r.waitingFrom += out.sampleCount;
    std::copy_n(r.waiting + out.sampleCount, r.waitingCount, r.waiting);
}

// Frame `drawn` is done: the device plays to its end, and every recorded frame whose reading
// comes before the next drawn frame's shows it, once the device has played its span.
void FinishDrawnFrame(int64_t drawn) {
    Recording& r = gRecording;
    {
        std::lock_guard<std::mutex> hold(LockStepMutex());
        PlayUntil(FirstSampleOf(drawn + 1, r.settings.renderFps));
        const int16_t* played = nullptr;
        const int count = TakePlayedSamples(&played);
        if (r.waitingCount + count > kMaxWaitingSamples) Abandon("the recorded frames fell behind the sound");
        std::copy_n(played, count, r.waiting + r.waitingCount);
        r.waitingCount += count;
    }
    if (r.held && NextFrameHeard()) {
        r.held = false;
        HandOut(r.heldPixels.data(), r.heldWidth, r.heldHeight);
    }
    int width = 0, height = 0;
    const uint32_t* pixels = nullptr;  // composed once a recorded frame shows it: drawn faster, most are not
    const int64_t nextReading = MsOfFrame(drawn + 1, r.settings.renderFps);
    while (!r.held && r.outcome.frames < r.settings.frames &&
           MsOfFrame(r.outcome.frames, r.settings.fps) < nextReading) {
        if (pixels == nullptr) pixels = ComposeFrame(&width, &height);
        if (NextFrameHeard()) {
            HandOut(pixels, width, height);
            continue;
        }
        r.heldPixels.assign(pixels, pixels + static_cast<size_t>(width) * height);
        r.heldWidth = width;
        r.heldHeight = height;
        r.held = true;
    }
}

void EndShow() {
    StopRecording();
    OwnPostMessage(WM_SYSCOMMAND, SC_CLOSE, 0);  // the show closes as with Alt+F4
}

// Each frame drawn begins with PeekMessageA: the clock moves on and the frame before is done.
void Trace(const char* operation) {
    if (std::strcmp(operation, "PeekMessageA") != 0) return;
    Recording& r = gRecording;
    const int64_t frame = r.frameStarts++;
    StepToFrame(frame);
    if (r.over) return;
    if (frame > 0) FinishDrawnFrame(frame - 1);
    if (r.outcome.frames >= r.settings.frames) EndShow();
}

}  // namespace

int64_t FirstSampleOf(int64_t frame, int fps) { return frame * kSampleRate / fps; }

void Start(const Settings& settings) {
    gRecording = Recording{.settings = settings};
    if (settings.desktop)
        gRecording.screen.assign(static_cast<size_t>(settings.screenWidth) * settings.screenHeight, kDesktopColour);
    ResetLockStep(settings.renderFps, Abandon, settings.pumpWoken, settings.frameStepped);
    ResetSound();
    OwnSetTraceHook(Trace);
}

Outcome Result() { return gRecording.outcome; }

}  // namespace recording

using namespace recording;

bool BackendCreateWindow(int x, int y, int width, int height, const char*) {
    if (width <= 0 || height <= 0 || width > kMaxScreenSide || height > kMaxScreenSide) {
        std::fprintf(stderr, "recording: a %d x %d window cannot be recorded\n", width, height);
        return false;
    }
    Window& window = gRecording.window;
    window.alive = true;
    window.shown = false;
    window.x = x;
    window.y = y;
    window.width = width;
    window.height = height;
    window.pixels.assign(static_cast<size_t>(width) * height, 0);
    return true;
}

void BackendShowWindow() { gRecording.window.shown = true; }

void BackendMoveWindow(int x, int y) {
    gRecording.window.x = x;
    gRecording.window.y = y;
}

void BackendDestroyWindow() {
    Recording& r = gRecording;
    r.window.alive = false;
    if (!r.over) {
        r.outcome.showEnded = true;
        StopRecording();
    }
}

void BackendPumpEvents() {
    Recording& r = gRecording;
    if (r.over || r.clicked || r.settings.exitAtMs < 0 || static_cast<double>(FrameClockMs()) < r.settings.exitAtMs)
        return;
    r.clicked = true;
    r.outcome.exitRequestMs = FrameClockMs();
    OwnPostMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(r.window.width / 2, r.window.height / 2));
}

int BackendSystemMetric(int index) {
    if (index == SM_CXSCREEN) return gRecording.settings.screenWidth;
    if (index == SM_CYSCREEN) return gRecording.settings.screenHeight;
    return 0;
}

void BackendPresent(int x, int y, int width, int height, const uint32_t* pixels, int pitch) {
    Window& window = gRecording.window;
    CopyClipped(pixels, width, height, pitch, x, y, window.pixels.data(), window.width, window.height);
}

// Nobody is there to dismiss it: the text goes to stderr and the box counts as answered.
int BackendMessageBox(const char* text, const char* caption, unsigned) {
    std::fprintf(stderr, "recording: %s: %s\n", caption, text);
    return IDOK;
}

uint64_t BackendMonotonicNow() { return kClockStart + FrameClockFileTime(); }

void BackendSleep(DWORD milliseconds) {
    if (IsMainThread())
        std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
    else
        PumpSleep(milliseconds);
}
