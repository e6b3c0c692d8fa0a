// The scripted backend: a virtual screen, clock and input for our own Win32 layer.
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <thread>
#include <utility>

#include "platform/win32/backend.h"
#include "platform/win32/inspect.h"
#include "platform/scripted/scripted.h"
#include "platform/scripted/scripted_sound.h"

namespace scripted {
namespace {

// The show's side, on its main thread: the script and how far it has got. Start begins afresh.
struct Show {
    Script script;
    double nowMs = 0;   // the virtual clock
    int nextEvent = 0;  // of script.events, in time order
    int windowX = 0, windowY = 0, windowWidth = 0, windowHeight = 0;  // where the native window is, px
    void (*presentHook)() = nullptr;
};
Show gShow;
// Where the record is kept, which outlives a run (shared memory for a run in a child process).
Record gOwnRecord;
Record* gRecord = &gOwnRecord;

void CopyText(char* to, const char* from) {
    std::strncpy(to, from, kTextBytes - 1);
    to[kTextBytes - 1] = '\0';
}

void Trace(const char* operation) {
    if (std::strcmp(operation, "PeekMessageA") == 0) {
        if (++gRecord->frames > gShow.script.maxFrames) {
            std::fprintf(stderr, "scripted: the show ran past %d frames\n", gShow.script.maxFrames);
            std::fflush(stderr);
            _exit(kRunawayExitCode);
        }
        gShow.nowMs += gShow.script.frameStepMs;
        return;
    }
    if (gRecord->traceCount < kMaxTrace) {
        char* slot = gRecord->trace[gRecord->traceCount++];
        std::strncpy(slot, operation, sizeof gRecord->trace[0] - 1);
        slot[sizeof gRecord->trace[0] - 1] = '\0';
    }
}

struct Span {
    int begin, end;  // px, end exclusive
};

// The client columns (or rows) of a window at `at`, `length` long, that fall on a screen of
// `screen` px from 0.
Span OnScreen(int at, int length, int screen) {
    const int begin = at < 0 ? -at : 0;
    const int end = screen - at < length ? screen - at : length;
    return {begin, end > begin ? end : begin};
}

// As an X server without backing store does: the window's bits on the screen move with it, and
// what the move brings onto the screen is exposed. The newly shown part is the window's part on
// the screen now less its part on the screen before, both in client coordinates.
void ExposeWhatTheMoveUncovers(int oldX, int oldY, int newX, int newY) {
    const Span columns = OnScreen(newX, gShow.windowWidth, gShow.script.screenWidth);
    const Span rows = OnScreen(newY, gShow.windowHeight, gShow.script.screenHeight);
    const Span oldColumns = OnScreen(oldX, gShow.windowWidth, gShow.script.screenWidth);
    const Span oldRows = OnScreen(oldY, gShow.windowHeight, gShow.script.screenHeight);
    if (columns.begin >= columns.end || rows.begin >= rows.end) return;
    if (oldColumns.begin >= oldColumns.end || oldRows.begin >= oldRows.end) {
        OwnInvalidateRect(columns.begin, rows.begin, columns.end, rows.end);
        return;
    }
    // Above and below the old part, across the new one; then left and right of it, beside it.
    const int keptTop = rows.begin > oldRows.begin ? rows.begin : oldRows.begin;
    const int keptBottom = rows.end < oldRows.end ? rows.end : oldRows.end;
    if (keptTop >= keptBottom) {
        OwnInvalidateRect(columns.begin, rows.begin, columns.end, rows.end);
        return;
    }
    if (rows.begin < keptTop) OwnInvalidateRect(columns.begin, rows.begin, columns.end, keptTop);
    if (keptBottom < rows.end) OwnInvalidateRect(columns.begin, keptBottom, columns.end, rows.end);
    if (columns.begin < oldColumns.begin)
        OwnInvalidateRect(columns.begin, keptTop, oldColumns.begin < columns.end ? oldColumns.begin : columns.end,
                          keptBottom);
    if (oldColumns.end < columns.end)
        OwnInvalidateRect(oldColumns.end > columns.begin ? oldColumns.end : columns.begin, keptTop, columns.end,
                          keptBottom);
}

}  // namespace

void Script::At(double atMs, UINT message, WPARAM wParam, LPARAM lParam) {
    if (eventCount < kMaxEvents) events[eventCount++] = {atMs, message, wParam, lParam};
}

void Script::StepClock(double atMs, double byMs) {
    if (clockStepCount < kMaxClockSteps) clockSteps[clockStepCount++] = {atMs, byMs};
}

void Start(const Script& script) {
    gShow = Show{.script = script};
    // Events are delivered in time order, whatever order the script gave them in.
    Event* const events = gShow.script.events;
    for (int i = 1; i < gShow.script.eventCount; ++i)
        for (int j = i; j > 0 && events[j - 1].atMs > events[j].atMs; --j) std::swap(events[j - 1], events[j]);
    std::memset(static_cast<void*>(gRecord), 0, sizeof *gRecord);
    OwnSetTraceHook(Trace);
}

const Script& CurrentScript() { return gShow.script; }
Record& CurrentRecord() { return *gRecord; }
void UseRecordStorage(Record* storage) { gRecord = storage ? storage : &gOwnRecord; }
double VirtualNowMs() { return gShow.nowMs; }
void AdvanceClock(double ms) { gShow.nowMs += ms; }
void SetPresentHook(void (*hook)()) { gShow.presentHook = hook; }

int RunShow(const Script& script, Record* record) {
    void* shared = mmap(nullptr, sizeof(Record), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    if (shared == MAP_FAILED) return -1;
    std::fflush(nullptr);
    const pid_t child = fork();
    if (child == 0) {
        UseRecordStorage(static_cast<Record*>(shared));
        Start(script);
        char noArguments[] = "";
        const int code = WinMain(GetModuleHandleA(nullptr), nullptr, noArguments, SW_SHOWNORMAL);
        Record& r = CurrentRecord();
        r.soundCallsAtReturn = CurrentSoundRecord().callCount;
        r.threadsRunningAtReturn = OwnThreadsRunning();
        r.returned = true;
        std::fflush(nullptr);
        _exit(code);
    }
    int status = 0;
    const bool waited = child > 0 && waitpid(child, &status, 0) == child;
    std::memcpy(static_cast<void*>(record), shared, sizeof(Record));
    munmap(shared, sizeof(Record));
    if (!waited || !WIFEXITED(status)) return -1;
    return WEXITSTATUS(status);
}

}  // namespace scripted

using namespace scripted;

bool BackendCreateWindow(int x, int y, int width, int height, const char* title) {
    if (gShow.script.failCreateWindow) {
        std::fprintf(stderr, "scripted: the window could not be created\n");
        return false;
    }
    gShow.windowX = x;
    gShow.windowY = y;
    gShow.windowWidth = width;
    gShow.windowHeight = height;
    Record& r = *gRecord;
    ++r.windowsCreated;
    r.createX = x;
    r.createY = y;
    r.createWidth = width;
    r.createHeight = height;
    CopyText(r.title, title);
    return true;
}

void BackendShowWindow() { gRecord->shown = true; }

void BackendMoveWindow(int x, int y) {
    Record& r = *gRecord;
    const Move move{gShow.nowMs, x, y};
    if (r.moveCount < kMaxMoves) {
        r.moves[r.moveCount] = move;
        if (gShow.script.frameHook) gShow.script.frameHook(r, r.moveCount);
    }
    ++r.moveCount;
    r.lastMove = move;
    const int oldX = gShow.windowX;
    const int oldY = gShow.windowY;
    gShow.windowX = x;
    gShow.windowY = y;
    if (r.shown) ExposeWhatTheMoveUncovers(oldX, oldY, x, y);
}

void BackendDestroyWindow() {
    ++gRecord->destroys;
    gRecord->destroyAtMs = gShow.nowMs;
}

void BackendPumpEvents() {
    while (gShow.nextEvent < gShow.script.eventCount && gShow.script.events[gShow.nextEvent].atMs <= gShow.nowMs) {
        const Event& e = gShow.script.events[gShow.nextEvent++];
        if (e.message == kExpose)
            OwnInvalidateWindow();
        else if (e.message == kSystemClose)
            OwnPostMessage(WM_SYSCOMMAND, SC_CLOSE, 0);
        else
            OwnPostMessage(e.message, e.wParam, e.lParam);
    }
}

int BackendSystemMetric(int index) {
    if (index == SM_CXSCREEN) return gShow.script.screenWidth;
    if (index == SM_CYSCREEN) return gShow.script.screenHeight;
    return 0;
}

void BackendPresent(int x, int y, int width, int height, const uint32_t* pixels, int pitch) {
    Record& r = *gRecord;
    const bool fill = pitch == 0;
    if (gShow.presentHook && !fill) gShow.presentHook();
    for (int row = 0; row < height; ++row) {
        const int screenRow = y + row;
        if (screenRow < 0 || screenRow >= 400) continue;
        for (int column = 0; column < width; ++column) {
            const int screenColumn = x + column;
            if (screenColumn < 0 || screenColumn >= 640) continue;
            r.lastFrame[screenRow * 640 + screenColumn] = pixels[static_cast<long>(row) * pitch + column];
        }
    }
    if (fill) {
        ++r.fills;
        r.filledPixels += static_cast<long>(width) * height;
        r.lastFillAtMs = gShow.nowMs;
    } else {
        ++r.presents;
        r.lastPresentAtMs = gShow.nowMs;
    }
}

int BackendMessageBox(const char* text, const char* caption, unsigned type) {
    Record& r = *gRecord;
    if (r.boxCount < kMaxBoxes) {
        MessageBoxRecord& box = r.boxes[r.boxCount];
        box.atMs = gShow.nowMs;
        CopyText(box.text, text);
        CopyText(box.caption, caption);
        box.type = type;
    }
    ++r.boxCount;
    gShow.nowMs += gShow.script.messageBoxMs;
    return IDOK;
}

uint64_t BackendMonotonicNow() {
    double readMs = gShow.nowMs;
    for (int i = 0; i < gShow.script.clockStepCount; ++i)
        if (gShow.nowMs >= gShow.script.clockSteps[i].atMs) readMs += gShow.script.clockSteps[i].byMs;
    return gShow.script.clockStart + static_cast<uint64_t>(static_cast<int64_t>(readMs * 10000.0));
}

// The pump thread sleeps in real time: the device it feeds is scripted separately.
void BackendSleep(DWORD milliseconds) {
    Record& r = *gRecord;
    if (r.sleeps == 0 || milliseconds < r.shortestSleepMs) r.shortestSleepMs = milliseconds;
    if (milliseconds > r.longestSleepMs) r.longestSleepMs = milliseconds;
    ++r.sleeps;
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}
