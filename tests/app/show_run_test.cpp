// The window's path through a whole run: drop, bob, exit fall, destroy and the end.
#include <sys/mman.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include "platform/scripted/scripted_sound.h"
#include "platform/win32/inspect.h"
#include "audio/load_song.h"
#include "audio/song_playback.h"
#include "tests/app/show_fixture.h"
#include "visual/surfaces.h"

using namespace showtest;

namespace {

// Notes the show's own values each frame: Volume, ExitDepthOffset, ElapsedTime.
void NoteFrameValues(scripted::Record& record, int moveIndex) {
    record.probes[moveIndex][0] = Volume.load();
    record.probes[moveIndex][1] = ExitDepthOffset;
    record.probes[moveIndex][2] = ElapsedTime;
}

int TraceIndex(const scripted::Record& r, const char* operation) {
    for (int i = 0; i < r.traceCount; ++i)
        if (std::strcmp(r.trace[i], operation) == 0) return i;
    return -1;
}

}  // namespace

TEST(StartUp, OpensTheNativeWindowAtTheDropStart) {
    const ShowRun run = RunShow(ClickedAt(100));
    ASSERT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.r().windowsCreated, 1);
    EXPECT_EQ(run.r().createX, (1024 - 640) / 2);
    EXPECT_EQ(run.r().createY, -1000);
    EXPECT_EQ(run.r().createWidth, 640);
    EXPECT_EQ(run.r().createHeight, 400);
    EXPECT_STREQ(run.r().title, "Quorvanelt Zedeve1");
    EXPECT_TRUE(run.r().shown);
}

TEST(StartUp, RunsInOrder) {
    const ShowRun run = RunShow(ClickedAt(100));
    ASSERT_EQ(run.exitCode, 0);
    const scripted::Record& r = run.r();
    const int registered = TraceIndex(r, "RegisterClassExA");
    const int metrics = TraceIndex(r, "GetSystemMetrics");
    const int created = TraceIndex(r, "CreateWindowExA");
    const int shown = TraceIndex(r, "ShowWindow");
    const int updated = TraceIndex(r, "UpdateWindow");
    const int dc = TraceIndex(r, "GetDC");
    ASSERT_GE(registered, 0);
    EXPECT_LT(registered, metrics);
    EXPECT_LT(metrics, created);
    EXPECT_LT(created, shown);
    EXPECT_LT(shown, updated);
    EXPECT_LT(updated, dc);
    EXPECT_GT(r.frames, 0);
}

// The class and window values, read from the own layer in a child that stops after start-up.
namespace {
struct StartUpValues {
    OwnCalls calls;
    HINSTANCE instance;
};
StartUpValues* gStartUpValues;
void KeepOwnCalls(scripted::Record&, int moveIndex) {
    if (moveIndex == 0) gStartUpValues->calls = OwnRecordedCalls();
}
}  // namespace

TEST(StartUp, ClassAndWindowFieldsAreExact) {
    // The hook runs in the child; the own layer's record comes back through shared memory.
    void* shared = mmap(nullptr, sizeof(StartUpValues), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(shared, MAP_FAILED);
    gStartUpValues = static_cast<StartUpValues*>(shared);
    scripted::Script script = ClickedAt(50);
    script.frameHook = KeepOwnCalls;
    const ShowRun run = RunShow(script);
    ASSERT_EQ(run.exitCode, 0);
    const OwnCalls& calls = gStartUpValues->calls;
    const WNDCLASSEXA& c = calls.lastClass;
    EXPECT_EQ(calls.registerCount, 1);
    EXPECT_EQ(c.cbSize, sizeof(WNDCLASSEXA));
    EXPECT_EQ(c.style, 8u);
    EXPECT_NE(c.lpfnWndProc, nullptr);
    EXPECT_EQ(c.cbClsExtra, 0);
    EXPECT_EQ(c.cbWndExtra, 0);
    EXPECT_EQ(c.hInstance, GetModuleHandleA(nullptr));
    EXPECT_EQ(c.hIcon, nullptr);
    EXPECT_EQ(c.hIconSm, nullptr);
    EXPECT_NE(c.hCursor, nullptr);
    EXPECT_NE(c.hCursor, calls.arrowCursor) << "the class cursor is a copy of the arrow";
    EXPECT_EQ(reinterpret_cast<INT_PTR>(c.hbrBackground), 1);
    EXPECT_EQ(c.lpszMenuName, nullptr);
    EXPECT_EQ(std::string(c.lpszClassName), "Quorvanelt Zedeve1");

    const OwnCreateWindowCall& w = calls.lastCreate;
    EXPECT_EQ(calls.createCount, 1);
    EXPECT_EQ(w.exStyle, 8u);
    EXPECT_EQ(w.style, 0x80000000u);
    EXPECT_EQ(std::string(w.className), "Quorvanelt Zedeve1");
    EXPECT_EQ(std::string(w.windowName), "Quorvanelt Zedeve1");
    EXPECT_EQ(w.x, 192);
    EXPECT_EQ(w.y, -1000);
    EXPECT_EQ(w.width, 640);
    EXPECT_EQ(w.height, 400);
    EXPECT_EQ(w.parent, nullptr);
    EXPECT_EQ(w.menu, nullptr);
    EXPECT_EQ(w.instance, GetModuleHandleA(nullptr));
    EXPECT_EQ(w.param, nullptr);
    munmap(shared, sizeof(StartUpValues));
}

TEST(Drop, FallsFromAThousandAboveAndArrivesAt790Ms) {
    scripted::Script script = ClickedAt(1000);
    script.frameStepMs = 1;
    const ShowRun run = RunShow(script);
    ASSERT_EQ(run.exitCode, 0);
    const int rest = RestY(script);  // 184

    // The first frame is 1 ms in: 1000 px up, less the bob.
    const scripted::Move& first = run.r().moves[0];
    EXPECT_EQ(first.x, 192);
    EXPECT_EQ(first.y, static_cast<int>(rest + 60 * -std::sin(0.0015) + (0.01 * 0.16 - 1000)));

    // Steady descent until the arrival.
    int arrivedAt = -1;
    for (int i = 1; i < run.r().moveCount && run.r().moves[i].atMs < 1000; ++i) {
        const scripted::Move& m = run.r().moves[i];
        const double t = m.atMs;
        const double bob = -std::fabs(std::sin(0.0015 * t));
        if (arrivedAt < 0 && m.y == static_cast<int>(rest + 60 * bob)) arrivedAt = static_cast<int>(t);
        if (t >= 100 && t < 780) {  // before 30 ms the bob's rise outruns the drop
            EXPECT_GE(m.y, run.r().moves[i - 1].y) << "at " << t << " ms";
        }
    }
    // 0.0016 T^2 reaches 1000 at T = 790.57 ms; truncation can land a pixel early.
    EXPECT_GE(arrivedAt, 785);
    EXPECT_LE(arrivedAt, 791);
    const scripted::Move* at790 = run.MoveAt(790);
    ASSERT_NE(at790, nullptr);
    const double d790 = 0.01 * (0.4 * 790 * 0.4 * 790) - 1000;
    EXPECT_LT(d790, 0);
    EXPECT_EQ(at790->y, static_cast<int>(rest - 60 * std::sin(0.0015 * 790) + d790));
}

TEST(Drop, StartsWithTheFrameLoopHoweverLongStartUpTook) {
    // No sound device: the warning box is up for 5 s of the virtual clock during window creation.
    scripted::StartSound(scripted::SoundScript{});
    scripted::FailSoundCalls(scripted::SoundOp::Create, scripted::kAlways);
    scripted::Script script = ClickedAt(5900);
    script.messageBoxMs = 5000;
    const ShowRun run = RunShow(script);
    scripted::StartSound(scripted::SoundScript{});
    ASSERT_EQ(run.exitCode, 0);
    ASSERT_EQ(run.r().boxCount, 1);
    const int rest = RestY(script);
    // The first frame is one step after the box: 1000 px up, less 10 ms of drop and bob.
    const scripted::Move& first = run.r().moves[0];
    EXPECT_EQ(first.atMs, 5010);
    EXPECT_EQ(first.y, static_cast<int>(rest - 60 * std::sin(0.0015 * 10) + (0.01 * (0.4 * 10 * 0.4 * 10) - 1000)));
    // Still on its way 780 ms into the loop, resting from 800 ms.
    EXPECT_LT(run.MoveAt(5000 + 780)->y, rest - 60);
    const scripted::Move* arrived = run.MoveAt(5000 + 800);
    EXPECT_EQ(arrived->y, static_cast<int>(rest - 60 * std::sin(0.0015 * 800)));
}

TEST(Bob, OnlyRisesAboveTheRestingPlaceByUpTo60Px) {
    scripted::Script script = ClickedAt(5000);
    script.frameStepMs = 20;
    const ShowRun run = RunShow(script);
    ASSERT_EQ(run.exitCode, 0);
    const int rest = RestY(script);
    int highest = rest, lowest = rest - 60;
    for (int i = 0; i < run.r().moveCount; ++i) {
        const scripted::Move& m = run.r().moves[i];
        if (m.atMs < 800 || m.atMs >= 5000) continue;
        EXPECT_LE(m.y, rest) << "at " << m.atMs;
        EXPECT_GE(m.y, rest - 60) << "at " << m.atMs;
        highest = std::min(highest, m.y);
        lowest = std::max(lowest, m.y);
    }
    EXPECT_LE(highest, rest - 59) << "the bob reaches its top";
    EXPECT_GE(lowest, rest - 1) << "and comes back to rest (the bob is never quite 0 on a frame)";
}

TEST(Exit, DuringTheDropJumpsToRestThenFallsFadesAndRecedes) {
    scripted::Script script = ClickedAt(300);
    script.frameHook = NoteFrameValues;
    const ShowRun run = RunShow(script);
    ASSERT_EQ(run.exitCode, 0);
    const int rest = RestY(script);
    const int before = run.MoveIndexAt(290), at = run.MoveIndexAt(300), after = run.MoveIndexAt(400);
    ASSERT_GE(before, 0);
    EXPECT_LT(run.r().moves[before].y, rest - 800) << "still high above";
    // The request's own frame has e = 0: at rest with the bob, volume whole.
    EXPECT_EQ(run.r().moves[at].y, static_cast<int>(rest - 60 * std::sin(0.0015 * 300)));
    EXPECT_EQ(run.r().probes[at][0], 1.0);
    EXPECT_EQ(run.r().probes[at][1], 0.0);
    // 100 ms later: e = 40, fall 32 px, volume 1 - 0.005f * 40, depth -280.
    EXPECT_EQ(run.r().moves[after].y, static_cast<int>(rest - 60 * std::sin(0.0015 * 400) + 0.02 * (40.0 * 40.0)));
    EXPECT_EQ(run.r().probes[after][0], 1 - static_cast<double>(0.005f) * 40);
    EXPECT_EQ(run.r().probes[after][1], -280.0);
    // With the single-precision fade constant, e = 200 leaves a trace of volume; e = 204 none.
    const double trace = run.r().probes[run.MoveIndexAt(800)][0];
    EXPECT_GT(trace, 0.0);
    EXPECT_LT(trace, 1e-7);
    EXPECT_EQ(run.r().probes[run.MoveIndexAt(810)][0], 0.0);
    EXPECT_EQ(run.r().probes[run.MoveIndexAt(810)][1], -7 * 204.0);
    EXPECT_EQ(run.r().destroys, 1);
}

TEST(Exit, ASecondRequestRestartsTheFallAndTheVolume) {
    scripted::Script script = ClickedAt(1500);
    script.At(1700, WM_KEYDOWN, VK_SPACE, 1);
    script.frameHook = NoteFrameValues;
    const ShowRun run = RunShow(script);
    ASSERT_EQ(run.exitCode, 0);
    const int rest = RestY(script);
    const int late = run.MoveIndexAt(1690), restart = run.MoveIndexAt(1700);
    EXPECT_GT(run.r().moves[late].y, rest + 50);
    EXPECT_LT(run.r().probes[late][0], 0.7);
    EXPECT_EQ(run.r().moves[restart].y, static_cast<int>(rest - 60 * std::sin(0.0015 * 1700)));
    EXPECT_EQ(run.r().probes[restart][0], 1.0);
    EXPECT_EQ(run.r().probes[restart][1], 0.0);
    EXPECT_NEAR(run.r().destroyAtMs, 1700 + 530, 0.5);
}

TEST(Exit, DestroysOnlyOnceTheFallIsStrictlyBeyondTheScreenPlus100) {
    // Screen 700 high: the fall reaches exactly 800 px at 500 ms after the request, then 832 at 510.
    scripted::Script script = ClickedAt(1000);
    script.screenHeight = 700;
    const ShowRun run = RunShow(script);
    ASSERT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.r().destroys, 1);
    EXPECT_EQ(run.r().destroyAtMs, 1510);
    EXPECT_EQ(run.r().lastMove.atMs, 1500) << "the destroyed window is not moved";
}

TEST(Exit, SystemCloseEndsAtOnceWithoutFallOrFade) {
    scripted::Script script;
    script.At(2000, scripted::kSystemClose);
    script.frameHook = NoteFrameValues;
    const ShowRun run = RunShow(script);
    ASSERT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.r().destroys, 1);
    EXPECT_LE(run.r().destroyAtMs, 2010);
    const int rest = RestY(script);
    for (int i = run.MoveIndexAt(800); i < run.r().moveCount; ++i) {
        EXPECT_LE(run.r().moves[i].y, rest);
        EXPECT_EQ(run.r().probes[i][0], 1.0);
        EXPECT_EQ(run.r().probes[i][1], 0.0);
    }
}

TEST(Exit, CodeIsZeroWhateverTheQuitMessageCarries) {
    scripted::Script script;
    script.At(500, WM_QUIT, 42);
    const ShowRun run = RunShow(script);
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.r().destroys, 0) << "the loop ends on WM_QUIT alone";
}

TEST(Exit, FramesAfterTheDestroyStillRunUntilTheQuitIsTaken) {
    // The click at 100 ms destroys the window in the frame at 630 ms (frame 63), which also takes
    // the first of two keys arriving then. The second is dropped with the window, so the very
    // next frame takes the quit, and is the last.
    scripted::Script script = ClickedAt(100);
    script.At(630, WM_KEYDOWN, 'A', 1);
    script.At(630, WM_KEYDOWN, 'B', 1);
    const ShowRun run = RunShow(script);
    ASSERT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.r().destroys, 1);
    EXPECT_EQ(run.r().destroyAtMs, 630);
    EXPECT_EQ(run.r().frames, 64);
}

TEST(Screen, NarrowOrShortScreensPlaceTheWindowPartlyOff) {
    struct Case {
        int width, height, x, restY;
    };
    // Odd sizes: the halves are truncated before the rest is widened to a double.
    const Case cases[] = {{640, 400, 0, 0},      {639, 399, 0, 0},       {638, 398, -1, -1},
                          {600, 300, -20, -50},  {1920, 1080, 640, 340}, {1023, 767, 191, 183}};
    for (const Case& c : cases) {
        scripted::Script script = ClickedAt(900);
        script.screenWidth = c.width;
        script.screenHeight = c.height;
        const ShowRun run = RunShow(script);
        ASSERT_EQ(run.exitCode, 0) << c.width << "x" << c.height;
        EXPECT_EQ(run.r().createX, c.x) << c.width;
        const scripted::Move* atRest = run.MoveAt(850);
        ASSERT_NE(atRest, nullptr);
        EXPECT_EQ(atRest->x, c.x);
        EXPECT_EQ(atRest->y, static_cast<int>(c.restY - 60 * std::sin(0.0015 * atRest->atMs))) << c.height;
        for (int i = run.MoveIndexAt(800); i < run.MoveIndexAt(900); ++i) {
            const scripted::Move& m = run.r().moves[i];
            ASSERT_EQ(m.y, static_cast<int>(c.restY - 60 * std::sin(0.0015 * m.atMs))) << c.height << " at " << m.atMs;
        }
    }
}

TEST(Clock, MotionCarriesOnThroughTheWrapOfTheMillisecondCount) {
    // Start 300 ms before the signed count wraps, and again before the unsigned one does.
    for (uint64_t count : {uint64_t{0x7FFFFFFF} - 300, uint64_t{0xFFFFFFFF} - 300}) {
        scripted::Script script = ClickedAt(1500);
        script.clockStart = (uint64_t{7} << 32 | count) * 10000;
        const ShowRun run = RunShow(script);
        ASSERT_EQ(run.exitCode, 0);
        const int rest = RestY(script);
        const scripted::Move* arrived = run.MoveAt(800);
        ASSERT_NE(arrived, nullptr);
        EXPECT_EQ(arrived->y, static_cast<int>(rest - 60 * std::sin(0.0015 * 800)));
        const scripted::Move* mid = run.MoveAt(500);
        EXPECT_EQ(mid->y, static_cast<int>(rest - 60 * std::sin(0.0015 * 500) + (0.01 * (200.0 * 200.0) - 1000)));
        EXPECT_NEAR(run.r().destroyAtMs, 1500 + 530, 0.5);
    }
}

namespace {

// What left FillSong while a show ran, each sample against the song's own at its place (the
// history's entry c holds song sample c: the song starts at 0 with the history). Shared with the
// show's child process.
struct SampleWatch {
    long checked;
    long louder;  // samples farther from 0 than the song's own
    int firstOut, firstSong;
};
SampleWatch* gWatch;
double gPumpFromMs, gPumpToMs;  // virtual ms in which each frame lets the pump make a pass
uint32_t gWatched;              // the child's: history entries looked at so far

void WatchSamples(scripted::Record& record, int moveIndex) {
    NoteFrameValues(record, moveIndex);
    const double now = scripted::VirtualNowMs();
    if (now >= gPumpFromMs && now <= gPumpToMs) {
        // The frames run on virtual time, the pump on real time: wait for its next pass, so that
        // it writes at this frame's volume.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(3);
        while (SampleHistory.writeCounter.load() == gWatched && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    const uint32_t written = SampleHistory.writeCounter.load();
    if (written - gWatched > static_cast<uint32_t>(kHistoryLength)) gWatched = written - kHistoryLength;
    for (; gWatched != written; ++gWatched) {
        const int out = SampleHistory.samples[gWatched % kHistoryLength].load();
        const int song = SongBuffer[gWatched % kSongLength];
        ++gWatch->checked;
        if (std::abs(out) > std::abs(song) && gWatch->louder++ == 0) {
            gWatch->firstOut = out;
            gWatch->firstSong = song;
        }
    }
}

}  // namespace

// The counter the clock reads stepped back (as the time of day is by a user or a time server,
// which the clock no longer reads) during the drop, the bob, the fade and the fall: the window
// goes on along its path, losing a frame at most, is destroyed no sooner, and the song leaves
// FillSong no louder than it is.
TEST(Clock, ACounterSteppedBackMovesNothingBack) {
    constexpr double kClickMs = 3000;
    struct Case {
        const char* what;
        double atMs, byMs;
        bool inTheFade;  // the pump is made to write at every frame of it
    };
    const Case cases[] = {
        {"back 200 ms in the drop", 400, -200, false},
        {"back 600 ms in the bob", 2000, -600, false},
        {"back 200 ms just after the click", kClickMs + 10, -200, true},
        {"back 600 ms just after the click", kClickMs + 10, -600, true},
        {"back 600 ms in the fall", kClickMs + 200, -600, true},
    };
    gWatch = static_cast<SampleWatch*>(
        mmap(nullptr, sizeof(SampleWatch), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0));
    ASSERT_NE(gWatch, MAP_FAILED);

    const scripted::Script plain = [] {
        scripted::Script script = ClickedAt(kClickMs);
        script.frameHook = NoteFrameValues;
        return script;
    }();
    const ShowRun reference = RunShow(plain);
    ASSERT_EQ(reference.exitCode, 0);
    const int referenceMoves = std::min(reference.r().moveCount, scripted::kMaxMoves);

    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        scripted::Script script = plain;
        script.frameHook = WatchSamples;
        script.StepClock(c.atMs, c.byMs);
        *gWatch = SampleWatch{};
        gWatched = 0;
        gPumpFromMs = c.inTheFade ? kClickMs - 20 : 0;
        gPumpToMs = c.inTheFade ? kClickMs + 500 : -1;
        const ShowRun run = RunShow(script);
        ASSERT_EQ(run.exitCode, 0);
        const scripted::Record& r = run.r();
        EXPECT_GE(r.destroyAtMs, reference.r().destroyAtMs) << "destroyed early";
        EXPECT_LE(r.destroyAtMs, reference.r().destroyAtMs + script.frameStepMs);
        EXPECT_LE(r.moveCount, referenceMoves + 1);
        // Each frame on the window's path (the reference's, or a frame behind it), its Volume in
        // 0..1, its exit depth offset at most 0 and its time no less than the frame's before.
        int off = 0, wrongValues = 0;
        std::string firstOff, firstWrong;
        for (int i = 0; i < std::min(r.moveCount, scripted::kMaxMoves); ++i) {
            const scripted::Move& m = r.moves[i];
            const auto near = [&](int j) {
                return j >= 0 && j < referenceMoves && m.x == reference.r().moves[j].x &&
                       std::abs(m.y - reference.r().moves[j].y) <= 1;
            };
            if (!near(i) && !near(i - 1) && off++ == 0)
                firstOff = "at " + std::to_string(m.atMs) + " ms at y " + std::to_string(m.y) + ", its path at " +
                           std::to_string(reference.r().moves[std::min(i, referenceMoves - 1)].y);
            const double* v = r.probes[i];
            if ((v[0] < 0 || v[0] > 1 || v[1] > 0 || (i > 0 && v[2] < r.probes[i - 1][2])) && wrongValues++ == 0)
                firstWrong = "at " + std::to_string(m.atMs) + " ms: Volume " + std::to_string(v[0]) +
                             ", exit depth offset " + std::to_string(v[1]) + ", ElapsedTime " +
                             std::to_string(v[2]) + (i > 0 ? " after " + std::to_string(r.probes[i - 1][2]) : "");
        }
        EXPECT_EQ(off, 0) << "frames off the window's path, first " << firstOff;
        EXPECT_EQ(wrongValues, 0) << "frames with values out of bounds, first " << firstWrong;
        if (c.inTheFade) {
            EXPECT_GT(gWatch->checked, 20 * 882) << "the pump wrote during the fade";
        }
        EXPECT_EQ(gWatch->louder, 0) << "first: " << gWatch->firstOut << " for the song's " << gWatch->firstSong;
    }
    munmap(gWatch, sizeof(SampleWatch));
}
