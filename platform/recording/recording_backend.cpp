// The recording backend: a virtual screen and window for our own Win32 layer, the frame clock,
// the exit click, and each finished frame handed to the sink at the start of the next one.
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

Settings gSettings;

struct Window {
    bool alive, shown;
    int x, y, width, height;
    std::vector<uint32_t> pixels;  // what the window shows, top row first
};
Window gWindow;
std::vector<uint32_t> gScreen;  // desktop mode: the whole screen, composed per frame

int64_t gFrameStarts;  // PeekMessageA calls: the frame under way is gFrameStarts - 1
bool gOver;            // nothing more is recorded
bool gClicked;
Outcome gOutcome;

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

// Frame `frame` is done: its picture and the sound played while it was on screen go out.
void FinishFrame(int64_t frame) {
    Frame out{};
    out.index = frame;
    {
        std::lock_guard<std::mutex> hold(LockStepMutex());
        PlayUntil(FirstSampleOf(frame + 1, gSettings.fps));
        out.sampleCount = TakePlayedSamples(&out.samples);
    }
    out.pixels = ComposeFrame(&out.width, &out.height);
    if (gSettings.sink) gSettings.sink(out);
    ++gOutcome.frames;
}

void EndShow() {
    StopRecording();
    OwnPostMessage(WM_SYSCOMMAND, SC_CLOSE, 0);  // the show closes as with Alt+F4
}

// Each frame begins with PeekMessageA: the clock moves on and the frame before goes out.
void Trace(const char* operation) {
    if (std::strcmp(operation, "PeekMessageA") != 0) return;
    const int64_t frame = gFrameStarts++;
    StepToFrame(frame);
    if (gOver) return;
    if (frame > 0) FinishFrame(frame - 1);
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
    ResetLockStep(settings.fps, Abandon, settings.pumpWoken, settings.frameStepped);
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
