// The song from score to bytes. The voices are rendered a span at a time, on as many threads as
// asked; the echo and the room run over the spans in the song's order, each span's as soon as it
// and the one before are done; then the DC blocker, the master's saturation and the scaling to
// the final peak run over the whole mix. Every sum is made in the order of one pass over the
// whole song, so the bytes do not depend on how the work was shared.
#include "resources/song/generate_song.h"

#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "resources/output_file.h"
#include "resources/song/drums.h"
#include "resources/song/effects.h"
#include "resources/song/score.h"
#include "resources/song/song_mix.h"
#include "resources/song/tonal_voices.h"
#include "resources/song/voice_parts.h"

namespace {

// The mix's RMS going into the saturator: loud enough that only the peaks are rounded off.
constexpr double kSaturatorInputRms = 0.17;
// Just under kSongPeakLimit, so that rounding can never reach it.
constexpr double kTargetPeak = 29000.0;

constexpr int kWarmUpFirst = kSongSampleCount - kWarmUpSamples;  // where the warm-ups begin
constexpr int kMaxCheckedSamples = kRoomChecks * kRoomCheckSamples;
static_assert(kMaxCheckedSamples <= kWarmUpFirst);

// The whole mix, a double a sample: the dry voices, then with the echo and the room, then the
// blocker's and the saturator's output; at the end the file's bytes are written over its start.
double SongMix[kSongSampleCount];

EchoState FirstEcho;  // the echo after its warm-up
EchoState Echo;
RoomState Room;
RoomState RealRoom;  // the room after its warm-up, once the song's end is known
RoomState CheckedRoom;
RoomState GuessedRooms[kRoomChecks];  // the guessed room at the end of each checked second
float RoomWarmUpSends[kWarmUpSamples];
// Over the checked seconds, the mix and the room's send as the room found them.
double CheckedMix[kMaxCheckedSamples];
float CheckedSends[kMaxCheckedSamples];

// One thread's buses for a span; the mix is written in place in SongMix.
struct SpanBuffers {
    std::vector<float> reverb;
    std::vector<float> echo;
    std::vector<float> duck;
};

// What the rendering threads share.
struct SongRun {
    const SongRendering* how;
    int spanCount;
    int checkedSamples;  // 0: the room started from its real state
    std::atomic<int> nextToRender{0};
    std::mutex lock;
    std::condition_variable turn;
    int nextForEffects = 0;  // the span whose echo and room run next
};

int SpanFirst(const SongRendering& how, int span) {
    return span * how.spanSamples;
}

int SpanEnd(const SongRendering& how, int span) {
    return std::min(kSongSampleCount, (span + 1) * how.spanSamples);
}

void RenderSpan(int first, int end, SpanBuffers& buffers, bool echoOnly) {
    const int count = end - first;
    std::fill(SongMix + first, SongMix + end, 0.0);
    std::fill_n(buffers.reverb.begin(), count, 0.0f);
    std::fill_n(buffers.echo.begin(), count, 0.0f);
    std::fill_n(buffers.duck.begin(), count, 0.0f);
    SongSpan span{first, end, SongMix + first, buffers.reverb.data(), buffers.echo.data(),
                  buffers.duck.data(), echoOnly};
    CurrentSpan = &span;
    ResetDrums();
    ResetTonalVoices();
    PlayScore();
    CurrentSpan = nullptr;
}

// The room over a span, in stretches that end on the checked seconds' ends, keeping what the
// check needs.
void RunCheckedRoom(const SongRun& run, int first, int count, const float* sends, double* mix) {
    for (int at = 0; at < count;) {
        const int position = first + at;
        if (position >= run.checkedSamples) {
            RunRoom(Room, sends + at, mix + at, count - at);
            return;
        }
        const int stretch = std::min(count - at, kRoomCheckSamples - position % kRoomCheckSamples);
        std::copy_n(mix + at, stretch, CheckedMix + position);
        std::copy_n(sends + at, stretch, CheckedSends + position);
        RunRoom(Room, sends + at, mix + at, stretch);
        if ((position + stretch) % kRoomCheckSamples == 0) {
            GuessedRooms[(position + stretch) / kRoomCheckSamples - 1] = Room;
        }
        at += stretch;
    }
}

// The span's echo and room. NOTE: one thread at a time, in the song's order.
void ApplyEffects(const SongRun& run, int first, int end, SpanBuffers& buffers) {
    const int count = end - first;
    double* mix = SongMix + first;
    RunEcho(Echo, buffers.echo.data(), mix, buffers.reverb.data(), count);
    if (end > kWarmUpFirst) {
        const int from = std::max(first, kWarmUpFirst);
        std::copy(buffers.reverb.begin() + (from - first), buffers.reverb.begin() + count,
                  RoomWarmUpSends + (from - kWarmUpFirst));
    }
    RunCheckedRoom(run, first, count, buffers.reverb.data(), mix);
}

// NOTE: runs on each rendering thread: takes the next span, renders it, and once the spans
// before have had their effects, runs its own.
void RenderSpans(SongRun& run, SpanBuffers& buffers) {
    for (;;) {
        const int span = run.nextToRender.fetch_add(1);
        if (span >= run.spanCount) {
            return;
        }
        const int first = SpanFirst(*run.how, span);
        const int end = SpanEnd(*run.how, span);
        RenderSpan(first, end, buffers, false);
        {
            std::unique_lock<std::mutex> held(run.lock);
            run.turn.wait(held, [&] { return run.nextForEffects == span; });
        }
        ApplyEffects(run, first, end, buffers);
        {
            std::lock_guard<std::mutex> held(run.lock);
            run.nextForEffects = span + 1;
        }
        run.turn.notify_all();
        if (run.how->spansDone != nullptr) {
            run.how->spansDone->fetch_add(1);
        }
    }
}

void RenderWithEffects(const SongRendering& how, std::vector<SpanBuffers>& buffers,
                       int checkedSamples) {
    SongRun run;
    run.how = &how;
    run.spanCount = SongSpanCount(how);
    run.checkedSamples = checkedSamples;
    Echo = FirstEcho;
    std::vector<std::thread> helpers;
    for (size_t t = 1; t < buffers.size(); ++t) {
        helpers.emplace_back(RenderSpans, std::ref(run), std::ref(buffers[t]));
    }
    RenderSpans(run, buffers[0]);
    for (std::thread& helper : helpers) {
        helper.join();
    }
}

// Runs the room from its real state over the checked seconds; true, with those seconds' mix
// redone, when it meets the guessed one there.
bool GuessHeld(int checks) {
    CheckedRoom = RealRoom;
    for (int check = 0; check < checks; ++check) {
        const int first = check * kRoomCheckSamples;
        RunRoom(CheckedRoom, CheckedSends + first, CheckedMix + first, kRoomCheckSamples);
        if (SameRoom(CheckedRoom, GuessedRooms[check])) {
            std::copy_n(CheckedMix, first + kRoomCheckSamples, SongMix);
            return true;
        }
    }
    return false;
}

// Nearest integer, halves away from zero.
int16_t RoundToSample(double value) {
    if (value >= 0.0) {
        return static_cast<int16_t>(static_cast<int>(value + 0.5));
    }
    return static_cast<int16_t>(-static_cast<int>(0.5 - value));
}

// The blocker, the saturator and the scaling, over the whole mix; the file's bytes then lie at
// its start.
const unsigned char* FinishSong() {
    DcBlockerState blocker;
    StartDcBlocker(blocker);
    WarmDcBlocker(blocker, SongMix + kWarmUpFirst, kWarmUpSamples);
    RunDcBlocker(blocker, SongMix, kSongSampleCount);

    double power = 0.0;
    for (int i = 0; i < kSongSampleCount; ++i) {
        power += SongMix[i] * SongMix[i];
    }
    const double rms = std::sqrt(power / kSongSampleCount);
    const double drive = rms > 0.0 ? kSaturatorInputRms / rms : 0.0;
    double peak = 0.0;
    for (int i = 0; i < kSongSampleCount; ++i) {
        const double shaped = SoftSaturate(drive * SongMix[i]);
        SongMix[i] = shaped;
        const double magnitude = shaped < 0.0 ? -shaped : shaped;
        if (magnitude > peak) {
            peak = magnitude;
        }
    }
    const double scale = peak > 0.0 ? kTargetPeak / peak : 0.0;
    // Sample i's two bytes land in the double of sample i / 4, already read: the mix turns into
    // the file in place, and the song needs no second buffer.
    unsigned char* const bytes = reinterpret_cast<unsigned char*>(SongMix);
    for (int i = 0; i < kSongSampleCount; ++i) {
        PutLittleEndian16(bytes + 2 * i, static_cast<uint16_t>(RoundToSample(SongMix[i] * scale)));
    }
    return bytes;
}

}  // namespace

int SongSpanCount(const SongRendering& how) {
    return (kSongSampleCount + how.spanSamples - 1) / how.spanSamples;
}

const unsigned char* GenerateSong(const SongRendering& how) {
    std::vector<SpanBuffers> buffers(static_cast<size_t>(std::max(1, how.threads)));
    for (SpanBuffers& b : buffers) {
        b.reverb.resize(how.spanSamples);
        b.echo.resize(how.spanSamples);
        b.duck.resize(how.spanSamples);
    }
    // The echo's warm-up: over the song's last seconds, of which only what the echo is sent.
    StartEcho(FirstEcho);
    for (int first = kWarmUpFirst; first < kSongSampleCount; first += how.spanSamples) {
        const int end = std::min(kSongSampleCount, first + how.spanSamples);
        RenderSpan(first, end, buffers[0], true);
        WarmEcho(FirstEcho, buffers[0].echo.data(), end - first);
    }

    const int checks = std::clamp(how.roomChecks, 0, kRoomChecks);
    StartRoomAfterSilence(Room, kWarmUpSamples);
    RenderWithEffects(how, buffers, checks * kRoomCheckSamples);
    // The room's real state at the first sample, now that the song's end has been through the echo.
    StartRoom(RealRoom);
    WarmRoom(RealRoom, RoomWarmUpSends, kWarmUpSamples);
    if (!GuessHeld(checks)) {
        Room = RealRoom;
        RenderWithEffects(how, buffers, 0);
    }
    return FinishSong();
}

bool WriteSongFile(const char* path, const unsigned char* bytes) {
    return WriteOutputFile(path, bytes, kSongByteCount);
}
