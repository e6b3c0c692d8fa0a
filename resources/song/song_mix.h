// The song's time grid and the buses every voice plays into. The song is a circle: a voice that
// runs past the last sample goes on at the first, so the loop has no seam.
//
// The buses are rendered a span of the song at a time, each span by one thread, which plays the
// whole score into it: a voice computes its samples from its start up to the span's end and
// writes those that fall in the span. Every sample thus receives its voices in the score's order,
// whichever thread renders it, and the sums are those of one pass over the whole song.
#pragma once

#include "resources/song/song_format.h"

constexpr int kBarCount = 112;
constexpr int kStepsPerBeat = 4;  // sixteenth notes
constexpr int kBeatsPerBar = 4;
constexpr int kTicksPerStep = 12;  // fine enough for triplets and flams
constexpr int kStepsPerBar = kStepsPerBeat * kBeatsPerBar;
constexpr int kTicksPerBeat = kTicksPerStep * kStepsPerBeat;
constexpr int kTicksPerBar = kTicksPerStep * kStepsPerBar;
constexpr int kSongTicks = kTicksPerBar * kBarCount;

// First sample of a tick, in exact integer arithmetic, so the bars tile the song exactly.
inline int TickStartSample(long long tick) {
    tick %= kSongTicks;
    if (tick < 0) {
        tick += kSongTicks;
    }
    return static_cast<int>(tick * kSongSampleCount / kSongTicks);
}

// Samples from one tick to a later one (across the end of the song if need be).
inline int TickSpanSamples(long long firstTick, long long ticks) {
    const long long first = firstTick * kSongSampleCount / kSongTicks;
    const long long last = (firstTick + ticks) * kSongSampleCount / kSongTicks;
    return static_cast<int>(last - first);
}

inline int SecondsToSamples(double seconds) {
    return static_cast<int>(seconds * kSongSampleRate);
}

// The buses over song positions [first, end): entry 0 of each is position `first`. A voice is
// shorter than the song less a span, so it meets a span at most once.
struct SongSpan {
    int first;
    int end;
    double* mix;
    float* reverb;  // what the room is sent
    float* echo;    // what the echo is sent
    // How far the kick pulls ducked voices down at each sample: 0 (not at all) .. 1. The kicks
    // are the score's first voices, so the curve is whole before any other voice reads it.
    float* duck;
    // Only the voices with an echo send play, and the kicks' duck curve: all the echo's warm-up
    // needs.
    bool echoOnly;
};

// The span this thread plays the score into. NOTE: each rendering thread has its own.
extern thread_local constinit SongSpan* CurrentSpan;

// The samples [first, end) of a voice, counted from its start, that fall in the current span;
// first == end when none does.
struct SpanReach {
    int first;
    int end;
};

inline SpanReach ReachInSpan(int startPosition, int length) {
    const SongSpan& span = *CurrentSpan;
    if (startPosition >= span.first && startPosition < span.end) {
        const int end = span.end - startPosition;
        return {0, end < length ? end : length};
    }
    int toSpan = span.first - startPosition;  // from the voice's start to the span's
    if (toSpan < 0) {
        toSpan += kSongSampleCount;
    }
    if (toSpan >= length) {
        return {0, 0};
    }
    const int end = toSpan + (span.end - span.first);
    return {toSpan, end < length ? end : length};
}

// Where one voice writes: its next sample, its level in the mix, the shares of that sent on to
// the room and the echo, and how deeply the kick ducks it.
struct VoiceOutput {
    int position;
    double level;
    double reverb;
    double echo;
    double duckDepth;
};

inline VoiceOutput StartVoice(long long tick, double level, double reverb, double echo,
                              double duckDepth) {
    return VoiceOutput{TickStartSample(tick), level, reverb, echo, duckDepth};
}

// How many of a voice's `length` samples, from its start, must be computed to reach the last
// one the current span takes: its state runs on from the start, whatever is written. 0 when the
// span takes none, and then the voice's loop, and the noise it would draw, are skipped.
inline int SamplesToRender(const VoiceOutput& out, int length) {
    if (CurrentSpan->echoOnly && out.echo == 0.0) {
        return 0;
    }
    return ReachInSpan(out.position, length).end;
}

// Writes the voice's next sample when it falls in the span, and moves on either way.
inline void EmitSample(VoiceOutput& out, double value) {
    const SongSpan& span = *CurrentSpan;
    const int at = out.position - span.first;
    if (at >= 0 && at < span.end - span.first) {
        const double mixed = value * out.level * (1.0 - out.duckDepth * span.duck[at]);
        span.mix[at] += mixed;
        span.reverb[at] += static_cast<float>(mixed * out.reverb);
        span.echo[at] += static_cast<float>(mixed * out.echo);
    }
    out.position = out.position + 1 == kSongSampleCount ? 0 : out.position + 1;
}
