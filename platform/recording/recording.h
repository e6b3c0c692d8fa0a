// The recording platform: the show runs on a frame-locked clock, its sound device plays exactly
// kSampleRate samples per second of that clock, and the pump thread's passes are driven by the
// same clock in lock-step with the frames it draws. The frames recorded may come at another
// rate: each is the last frame drawn at or before its reading, handed with the samples the
// device played over its span, frame by frame, to a sink on the main thread. Same settings,
// same bytes.
//
// Implemented features:
//  [x] Window: moves and destroys on a desktop of the recording's size, clipped at its edges.
//  [x] Events: one scheduled click, the exit request.
//  [x] Presentation: every frame, kept whole for the sink.
//  [x] Dialog: the text on stderr, answered at once (nobody is there to dismiss it).
//  [x] Clock: the frame clock, whole milliseconds. Sound: exactly 44,100 samples a second of it,
//      the pump's passes in lock-step with the frames.
// Left out:
//  [ ] Keys, moves and exposures: nothing but the exit click comes in.
#pragma once

#include <cstdint>

namespace recording {

constexpr int kSampleRate = 44100;            // samples per second of the frame clock
constexpr uint32_t kDesktopColour = 0x282828;  // 0x00RRGGBB: a dark grey
constexpr int kMaxFps = 1000;                  // the clock counts whole milliseconds
constexpr int kMaxScreenSide = 8192;           // pixels
constexpr int kMaxFrameSamples = kSampleRate + 1;  // the samples of one frame at 1 fps

struct Frame {
    int64_t index;           // 0 for the first frame
    const uint32_t* pixels;  // 0x00RRGGBB, top row first, `width` to a row
    int width, height;
    const int16_t* samples;  // what the device played over the frame's span
    int sampleCount;
};

struct Settings {
    int fps = 60;        // frames recorded per second
    int renderFps = 60;  // frames the show draws per second of its clock
    int screenWidth = 1920;
    int screenHeight = 1080;
    // The frames show the whole screen, dark grey, with the window where it was moved to;
    // otherwise the window's contents alone.
    bool desktop = false;
    int64_t frames = 600;  // to record; the show may end sooner
    double exitAtMs = -1;  // a click at the first frame drawn at or after this; negative: never
    // Called on the main thread with each finished frame.
    void (*sink)(const Frame& frame) = nullptr;
    // Called with one line when the recording cannot go on; the process ends if it returns.
    void (*abandon)(const char* why) = nullptr;
    // For tests: called on the pump thread each time its sleep ends, before its pass, and on the
    // main thread each time a frame has waited for the passes due. Either may hold its thread
    // back for a while; what is recorded must not change.
    void (*pumpWoken)() = nullptr;
    void (*frameStepped)() = nullptr;
};

struct Outcome {
    int64_t frames;         // handed to the sink
    bool showEnded;         // the window was destroyed before the last frame was recorded (a frame
                            // whose span the device had not played to the end by then is not)
    int64_t exitRequestMs;  // the clock's reading at the click; -1: no click
};

// Installs the settings; call once, on the thread that then runs WinMain.
void Start(const Settings& settings);
// What was recorded so far; complete once WinMain has returned.
Outcome Result();

// The first sample of a frame: frame f covers samples [FirstSampleOf(f), FirstSampleOf(f + 1)).
int64_t FirstSampleOf(int64_t frame, int fps);
// The clock's reading, ms, all through frame `frame`: its start time truncated, as a real
// millisecond clock would read it.
int64_t MsOfFrame(int64_t frame, int fps);
// The frame in which the exit click comes: the first whose reading is at or after `ms`.
int64_t FrameOfExitAt(double ms, int fps);

}  // namespace recording
