// The scripted platform: the show runs on a virtual clock with input scheduled in advance, and
// every window move, presented frame, message box and destroy is recorded. Tests drive it.
//
// Implemented features:
//  [x] Window: creation (which may be made to fail), moves and destroys, recorded.
//  [x] Events: any message at a virtual moment, whole-window exposures and the system close;
//      the screen exposes what each move of the shown window brings onto it.
//  [x] Presentation: the last frame and the screen's pixels, kept for the tests to read.
//  [x] Dialog: recorded, dismissed after Script::messageBoxMs of virtual time.
//  [x] Clock: virtual, a step a frame, and steps of the counter back or forward on request.
//      Sound: the position as the test moves it; every DirectSound call recorded and any one
//      failed on request, an open that never returns included.
// Left out:
//  [ ] The pump thread's sleeps on the virtual clock: they are real milliseconds.
//
// The clock advances by Script::frameStepMs at each PeekMessageA, i.e. once per frame, so every
// clock reading within a frame sees the same time.
#pragma once

#include <cstdint>

#include "platform/win32/win32_api.h"

namespace scripted {

constexpr int kMaxEvents = 64;
constexpr int kMaxClockSteps = 4;
constexpr int kMaxMoves = 20000;
constexpr int kMaxBoxes = 4;
constexpr int kMaxTrace = 64;
constexpr int kTextBytes = 96;
constexpr int kFramePixels = 640 * 400;

// Pseudo messages for an event: not delivered as such. The screen also exposes, as an X server
// does, what each move of the shown window brings onto it.
constexpr UINT kExpose = 0xFFFF0001u;        // the whole window is exposed: WM_PAINT follows
constexpr UINT kSystemClose = 0xFFFF0002u;   // the window manager asks to close (Alt+F4)

struct Event {
    double atMs;  // virtual ms since the clock's start
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
};

struct Record;

// A step of the counter the show's clock reads: from `atMs` of virtual time on, it reads `byMs`
// more (negative: back), as a clock set back would step a show that read the time of day.
struct ClockStep {
    double atMs;
    double byMs;
};

struct Script {
    int screenWidth = 1024;
    int screenHeight = 768;
    uint64_t clockStart = 133000000000000000ull;  // the counter's start, in its 100 ns units
    ClockStep clockSteps[kMaxClockSteps] = {};
    int clockStepCount = 0;
    double frameStepMs = 10;
    int maxFrames = 200000;  // past this the process ends with code kRunawayExitCode
    bool failCreateWindow = false;
    double messageBoxMs = 0;  // how long the user takes to dismiss a message box
    Event events[kMaxEvents] = {};
    int eventCount = 0;
    // Called once per frame as the window moves, to note the show's own values in probes.
    void (*frameHook)(Record& record, int moveIndex) = nullptr;

    void At(double atMs, UINT message, WPARAM wParam = 0, LPARAM lParam = 0);
    void StepClock(double atMs, double byMs);
};

constexpr int kRunawayExitCode = 99;

struct Move {
    double atMs;
    int x, y;
};

struct MessageBoxRecord {
    double atMs;
    char text[kTextBytes];
    char caption[kTextBytes];
    unsigned type;
};

struct Record {
    int frames;  // PeekMessageA calls
    int windowsCreated;
    int createX, createY, createWidth, createHeight;
    char title[kTextBytes];
    bool shown;
    int destroys;  // native windows destroyed
    double destroyAtMs;
    int moveCount;  // all moves; the first kMaxMoves are kept
    Move moves[kMaxMoves];
    Move lastMove;
    double probes[kMaxMoves][4];  // filled by Script::frameHook
    int presents;  // frames that reached the screen
    double lastPresentAtMs;
    int fills;  // blocks of one repeated row that reached it: a background erased
    long filledPixels;  // of all those blocks
    double lastFillAtMs;
    uint32_t lastFrame[kFramePixels];  // what the screen shows, 0x00RRGGBB, top row first
    int boxCount;
    MessageBoxRecord boxes[kMaxBoxes];
    // Sleep's calls (the pump thread's: the show's own loop never waits) and their lengths.
    int sleeps;
    DWORD shortestSleepMs, longestSleepMs;
    int traceCount;  // start-up operations in order (per-frame ones are left out)
    char trace[kMaxTrace][32];
    // Taken by RunShow as WinMain returns: calls made of the sound device so far, and threads
    // of CreateThread still running.
    bool returned;
    int soundCallsAtReturn;
    int threadsRunningAtReturn;
};

// Installs the script and clears the record; call before WinMain.
void Start(const Script& script);
const Script& CurrentScript();
Record& CurrentRecord();
// Puts the record somewhere else (shared memory for a run in a child process).
void UseRecordStorage(Record* storage);

double VirtualNowMs();
void AdvanceClock(double ms);

// Called while a frame is being copied to the screen (to try a nested presentation).
void SetPresentHook(void (*hook)());

// Runs WinMain in a child process on this script; returns its exit code, or -1 for a crash,
// and leaves its record in *record.
int RunShow(const Script& script, Record* record);

}  // namespace scripted
