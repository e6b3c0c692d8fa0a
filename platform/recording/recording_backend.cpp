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

Settings gSettings;

struct Window {
    bool alive, shown;
    int x, y, width, height;
    std::vector<uint32_t> pixels;  // what the window shows, top row first
};
Window gWindow;
std::vector<uint32_t> gScreen;  // desktop mode: the whole screen, composed per frame

int64_t gFrameStarts;  // PeekMessageA calls: the frame drawn under way is gFrameStarts - 1
bool gOver;            // nothing more is recorded
bool gClicked;
Outcome gOutcome;      // .frames: recorded so far, and the number of the next

// The samples played from gWaitingFrom on, not yet handed out with a recorded frame.
int16_t gWaiting[kMaxWaitingSamples];
int gWaitingCount;
int64_t gWaitingFrom;
// A recorded frame whose picture is known but whose span the device has not played to the end:
// a copy of the picture. With one rate for both there is never one; there is never more than one.
bool gHeld;
std::vector<uint32_t> gHeldPixels;
int gHeldWidth, gHeldHeight;

[[noreturn]] void Abandon(const char* why) {
    if (gSettings.abandon) gSettings.abandon(why);
    std::fprintf(stderr, "recording: %s\n", why);
    std::fflush(stderr);
    _exit(kAbandonExit);
}

void StopRecording() {
    gOver = true;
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
    if (!gSettings.desktop) {
        *width = gWindow.width;
        *height = gWindow.height;
        return gWindow.pixels.data();
    }
    std::fill(gScreen.begin(), gScreen.end(), kDesktopColour);
    if (gWindow.alive && gWindow.shown)
        CopyClipped(gWindow.pixels.data(), gWindow.width, gWindow.height, gWindow.width, gWindow.x, gWindow.y,
                    gScreen.data(), gSettings.screenWidth, gSettings.screenHeight);
    *width = gSettings.screenWidth;
    *height = gSettings.screenHeight;
    return gScreen.data();
}

bool NextFrameHeard() { return gWaitingFrom + gWaitingCount >= FirstSampleOf(gOutcome.frames + 1, gSettings.fps); }

// The next recorded frame goes out with its span of the sound.
void HandOut(const uint32_t* pixels, int width, int height) {
    const int64_t frame = gOutcome.frames;
    Frame out{};
    out.index = frame;
    out.pixels = pixels;
    out.width = width;
    out.height = height;
    out.samples = gWaiting;
    out.sampleCount = static_cast<int>(FirstSampleOf(frame + 1, gSettings.fps) - FirstSampleOf(frame, gSettings.fps));
    if (gSettings.sink) gSettings.sink(out);
    ++gOutcome.frames;
    gWaitingCount -= out.sampleCount;
    gWaitingFrom += out.sampleCount;
    std::copy_n(gWaiting + out.sampleCount, gWaitingCount, gWaiting);
}

// Frame `drawn` is done: the device plays to its end, and every recorded frame whose reading
// comes before the next drawn frame's shows it, once the device has played its span.
void FinishDrawnFrame(int64_t drawn) {
    {
        std::lock_guard<std::mutex> hold(LockStepMutex());
        PlayUntil(FirstSampleOf(drawn + 1, gSettings.renderFps));
        const int16_t* played = nullptr;
        const int count = TakePlayedSamples(&played);
        if (gWaitingCount + count > kMaxWaitingSamples) Abandon("the recorded frames fell behind the sound");
        std::copy_n(played, count, gWaiting + gWaitingCount);
        gWaitingCount += count;
    }
    if (gHeld && NextFrameHeard()) {
        gHeld = false;
        HandOut(gHeldPixels.data(), gHeldWidth, gHeldHeight);
    }
    int width = 0, height = 0;
    const uint32_t* pixels = ComposeFrame(&width, &height);
    const int64_t nextReading = MsOfFrame(drawn + 1, gSettings.renderFps);
    while (!gHeld && gOutcome.frames < gSettings.frames && MsOfFrame(gOutcome.frames, gSettings.fps) < nextReading) {
        if (NextFrameHeard()) {
            HandOut(pixels, width, height);
            continue;
        }
        gHeldPixels.assign(pixels, pixels + static_cast<size_t>(width) * height);
        gHeldWidth = width;
        gHeldHeight = height;
        gHeld = true;
    }
}

void EndShow() {
    StopRecording();
    OwnPostMessage(WM_SYSCOMMAND, SC_CLOSE, 0);  // the show closes as with Alt+F4
}

// Each frame drawn begins with PeekMessageA: the clock moves on and the frame before is done.
void Trace(const char* operation) {
    if (std::strcmp(operation, "PeekMessageA") != 0) return;
    const int64_t frame = gFrameStarts++;
    StepToFrame(frame);
    if (gOver) return;
    if (frame > 0) FinishDrawnFrame(frame - 1);
    if (gOutcome.frames >= gSettings.frames) EndShow();
}

}  // namespace

int64_t FirstSampleOf(int64_t frame, int fps) { return frame * kSampleRate / fps; }

void Start(const Settings& settings) {
    gSettings = settings;
    gWindow = Window{};
    gScreen.assign(settings.desktop ? static_cast<size_t>(settings.screenWidth) * settings.screenHeight : 0, kDesktopColour);
    gFrameStarts = 0;
    gOver = false;
    gClicked = false;
    gOutcome = Outcome{};
    gOutcome.exitRequestMs = -1;
    gWaitingCount = 0;
    gWaitingFrom = 0;
    gHeld = false;
    ResetLockStep(settings.renderFps, Abandon, settings.pumpWoken, settings.frameStepped);
    ResetSound();
    OwnSetTraceHook(Trace);
}

Outcome Result() { return gOutcome; }

}  // namespace recording

using namespace recording;

bool BackendCreateWindow(int x, int y, int width, int height, const char*) {
    if (width <= 0 || height <= 0 || width > kMaxScreenSide || height > kMaxScreenSide) {
        std::fprintf(stderr, "recording: a %d x %d window cannot be recorded\n", width, height);
        return false;
    }
    gWindow.alive = true;
    gWindow.shown = false;
    gWindow.x = x;
    gWindow.y = y;
    gWindow.width = width;
    gWindow.height = height;
    gWindow.pixels.assign(static_cast<size_t>(width) * height, 0);
    return true;
}

void BackendShowWindow() { gWindow.shown = true; }

void BackendMoveWindow(int x, int y) {
    gWindow.x = x;
    gWindow.y = y;
}

void BackendDestroyWindow() {
    gWindow.alive = false;
    if (!gOver) {
        gOutcome.showEnded = true;
        StopRecording();
    }
}

void BackendPumpEvents() {
    if (gOver || gClicked || gSettings.exitAtMs < 0 || static_cast<double>(FrameClockMs()) < gSettings.exitAtMs) return;
    gClicked = true;
    gOutcome.exitRequestMs = FrameClockMs();
    OwnPostMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(gWindow.width / 2, gWindow.height / 2));
}

int BackendSystemMetric(int index) {
    if (index == SM_CXSCREEN) return gSettings.screenWidth;
    if (index == SM_CYSCREEN) return gSettings.screenHeight;
    return 0;
}

void BackendPresent(int x, int y, int width, int height, const uint32_t* pixels, int pitch) {
    CopyClipped(pixels, width, height, pitch, x, y, gWindow.pixels.data(), gWindow.width, gWindow.height);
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
