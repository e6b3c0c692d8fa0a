// The song's time grid and the buses every voice plays into. The song is a circle: a voice that
// runs past the last sample goes on at the first, so the loop has no seam.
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

extern double MixBus[kSongSampleCount];
extern float ReverbSend[kSongSampleCount];
extern float EchoSend[kSongSampleCount];
// How far the kick pulls ducked voices down at each sample: 0 (not at all) .. 1.
extern float KickDuck[kSongSampleCount];

void ClearMix();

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

inline void EmitSample(VoiceOutput& out, double value) {
    const int at = out.position;
    const double mixed = value * out.level * (1.0 - out.duckDepth * KickDuck[at]);
    MixBus[at] += mixed;
    ReverbSend[at] += static_cast<float>(mixed * out.reverb);
    EchoSend[at] += static_cast<float>(mixed * out.echo);
    out.position = at + 1 == kSongSampleCount ? 0 : at + 1;
}
