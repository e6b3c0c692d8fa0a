// The drum kit: a pitched-sine kick, noise snare, clap and hats, a metallic crash, and the
// noise sweeps around the section changes.
#include "resources/song/drums.h"

#include "resources/song/song_mix.h"
#include "resources/song/voice_envelope.h"
#include "resources/song/voice_parts.h"

namespace {

constexpr uint32_t kDrumNoiseSeed = 0x1F2E3D4Cu;
// Every noise voice draws one value a sample, from its first to its last, whatever its span takes.
thread_local NoiseSource DrumNoise{kDrumNoiseSeed};

constexpr double kEndFadeSeconds = 0.02;

constexpr double kKickLevel = 0.8;
constexpr double kKickReverb = 0.015;
constexpr double kKickSeconds = 0.36;
constexpr double kKickHoldSeconds = 0.035;
constexpr double kKickBaseHertz = 45.0;
constexpr double kKickBodySweepHertz = 115.0;
constexpr double kKickClickSweepHertz = 420.0;
constexpr double kKickBodySweepSeconds = 0.042;
constexpr double kKickClickSweepSeconds = 0.0035;
constexpr double kKickDecaySeconds = 0.12;
constexpr double kKickDrive = 1.7;
constexpr double kDuckSeconds = 0.30;
constexpr double kDuckAttackSeconds = 0.004;

constexpr double kSnareLevel = 0.42;
constexpr double kSnareReverb = 0.30;
constexpr double kSnareSeconds = 0.45;
constexpr double kSnareToneHertz = 178.0;
constexpr double kSnareToneSweepHertz = 95.0;
constexpr double kSnareToneSweepSeconds = 0.014;
constexpr double kSnareToneDecaySeconds = 0.055;
constexpr double kSnareNoiseDecaySeconds = 0.13;
constexpr double kSnareNoiseHertz = 1500.0;
constexpr double kSnareToneMix = 0.55;
constexpr double kSnareNoiseMix = 0.8;

constexpr double kClapLevel = 0.55;
constexpr double kClapReverb = 0.35;
constexpr double kClapSeconds = 0.5;
constexpr double kClapHertz = 1150.0;
constexpr double kClapDamping = 0.55;
constexpr int kClapBursts = 4;
constexpr double kClapBurstSpacingSeconds = 0.0085;
constexpr double kClapBurstDecaySeconds = 0.0045;
constexpr double kClapTailDecaySeconds = 0.11;
constexpr double kClapGain = 2.2;

constexpr double kHatLevel = 0.30;
constexpr double kHatReverb = 0.12;
constexpr double kHatHertz = 7200.0;
constexpr double kHatDamping = 1.3;
constexpr double kClosedHatSeconds = 0.16;
constexpr double kClosedHatDecaySeconds = 0.028;
constexpr double kOpenHatSeconds = 0.7;
constexpr double kOpenHatDecaySeconds = 0.19;
constexpr double kHatAttackSeconds = 0.0008;

constexpr double kShakerLevel = 0.16;
constexpr double kShakerReverb = 0.1;
constexpr double kShakerSeconds = 0.12;
constexpr double kShakerHertz = 5400.0;
constexpr double kShakerDamping = 0.9;
constexpr double kShakerAttackSeconds = 0.007;
constexpr double kShakerDecaySeconds = 0.028;
constexpr double kShakerGain = 2.0;

constexpr double kCrashLevel = 0.26;
constexpr double kCrashReverb = 0.35;
constexpr double kCrashSeconds = 3.0;
constexpr double kCrashDecaySeconds = 0.9;
constexpr double kCrashHertz = 4800.0;
constexpr double kCrashDamping = 1.1;
constexpr double kCrashFadeSeconds = 0.4;
constexpr double kCrashMetalHertz = 560.0;
constexpr int kCrashMetalVoices = 6;
// Inharmonic ratios of the square waves that give the crash its ring.
constexpr double kCrashMetalRatios[kCrashMetalVoices] = {1.0,    1.4471, 1.617,
                                                         1.9265, 2.5028, 2.6637};
constexpr double kCrashMetalMix = 0.22;

constexpr double kRiserLevel = 0.22;
constexpr double kRiserReverb = 0.45;
constexpr double kRiserLowHertz = 300.0;
constexpr double kRiserOctaves = 4.3;
constexpr double kRiserDamping = 0.6;
constexpr double kDownlifterHighHertz = 6000.0;
constexpr double kDownlifterOctaves = 5.0;
constexpr double kSweepAttackSeconds = 0.01;

// The duck curve of one kick, where it falls in the span: a quick dip that recovers over a little
// less than a beat.
void WriteKickDuck(int start, double velocity) {
    const int length = SecondsToSamples(kDuckSeconds);
    const int attack = SecondsToSamples(kDuckAttackSeconds);
    const SpanReach reach = ReachInSpan(start, length);
    if (reach.first == reach.end) {
        return;
    }
    float* duckAt = CurrentSpan->duck + ((start + reach.first) % kSongSampleCount - CurrentSpan->first);
    for (int i = reach.first; i < reach.end; ++i, ++duckAt) {
        const double left = 1.0 - static_cast<double>(i) / length;
        const float duck = static_cast<float>(velocity * RampIn(i, attack) * left * left);
        if (duck > *duckAt) {
            *duckAt = duck;
        }
    }
}

// Filtered noise under a plain exponential decay.
void PlayNoiseHit(long long tick, double velocity, double level, double reverb, double seconds,
                  double decaySeconds, double hertz, double damping) {
    VoiceOutput out = StartVoice(tick, level, reverb, 0.0, 0.0);
    const int length = SecondsToSamples(seconds);
    const int fade = SecondsToSamples(kEndFadeSeconds);
    const int attack = SecondsToSamples(kHatAttackSeconds);
    const double fall = DecayPerSample(decaySeconds);
    StateVariableFilter filter{};
    TuneFilter(filter, hertz, damping);
    double amplitude = velocity;
    const int rendered = SamplesToRender(out, length);
    for (int i = 0; i < rendered; ++i) {
        const double high = RunFilter(filter, NextNoise(DrumNoise)).high;
        EmitSample(out, high * amplitude * RampIn(i, attack) * FadeOut(i, length, fade));
        amplitude *= fall;
    }
    SkipNoise(DrumNoise, static_cast<uint32_t>(length - rendered));
}

}  // namespace

void ResetDrums() {
    DrumNoise.state = kDrumNoiseSeed;
}

void PlayKick(long long tick, double velocity) {
    VoiceOutput out = StartVoice(tick, kKickLevel, kKickReverb, 0.0, 0.0);
    const int start = out.position;
    const int length = SecondsToSamples(kKickSeconds);
    const int hold = SecondsToSamples(kKickHoldSeconds);
    const int fade = SecondsToSamples(kEndFadeSeconds);
    const double bodyFall = DecayPerSample(kKickBodySweepSeconds);
    const double clickFall = DecayPerSample(kKickClickSweepSeconds);
    const double amplitudeFall = DecayPerSample(kKickDecaySeconds);
    double body = 1.0;
    double click = 1.0;
    double amplitude = 1.0;
    Oscillator tone{0.0, 0.0};
    const int rendered = SamplesToRender(out, length);
    for (int i = 0; i < rendered; ++i) {
        SetOscillatorHertz(
            tone, kKickBaseHertz + kKickBodySweepHertz * body + kKickClickSweepHertz * click);
        const double value = SoftSaturate(kKickDrive * SineSample(tone));
        EmitSample(out, velocity * amplitude * value * FadeOut(i, length, fade));
        body *= bodyFall;
        click *= clickFall;
        if (i >= hold) {
            amplitude *= amplitudeFall;
        }
    }
    WriteKickDuck(start, velocity);
}

void PlaySnare(long long tick, double velocity) {
    VoiceOutput out = StartVoice(tick, kSnareLevel, kSnareReverb, 0.0, 0.0);
    const int length = SecondsToSamples(kSnareSeconds);
    const int fade = SecondsToSamples(kEndFadeSeconds);
    const double sweepFall = DecayPerSample(kSnareToneSweepSeconds);
    const double toneFall = DecayPerSample(kSnareToneDecaySeconds);
    const double noiseFall = DecayPerSample(kSnareNoiseDecaySeconds);
    StateVariableFilter filter{};
    TuneFilter(filter, kSnareNoiseHertz, 1.0);
    Oscillator tone{0.0, 0.0};
    double sweep = 1.0;
    double toneLevel = kSnareToneMix;
    double noiseLevel = kSnareNoiseMix;
    const int rendered = SamplesToRender(out, length);
    for (int i = 0; i < rendered; ++i) {
        SetOscillatorHertz(tone, kSnareToneHertz + kSnareToneSweepHertz * sweep);
        const double body = SineSample(tone) * toneLevel;
        const double rattle = RunFilter(filter, NextNoise(DrumNoise)).high * noiseLevel;
        EmitSample(out, velocity * (body + rattle) * FadeOut(i, length, fade));
        sweep *= sweepFall;
        toneLevel *= toneFall;
        noiseLevel *= noiseFall;
    }
    SkipNoise(DrumNoise, static_cast<uint32_t>(length - rendered));
}

void PlayClap(long long tick, double velocity) {
    VoiceOutput out = StartVoice(tick, kClapLevel, kClapReverb, 0.0, 0.0);
    const int length = SecondsToSamples(kClapSeconds);
    const int fade = SecondsToSamples(kEndFadeSeconds);
    const int spacing = SecondsToSamples(kClapBurstSpacingSeconds);
    const double burstFall = DecayPerSample(kClapBurstDecaySeconds);
    const double tailFall = DecayPerSample(kClapTailDecaySeconds);
    StateVariableFilter filter{};
    TuneFilter(filter, kClapHertz, kClapDamping);
    double amplitude = 0.0;
    const int rendered = SamplesToRender(out, length);
    for (int i = 0; i < rendered; ++i) {
        // Several hands a few milliseconds apart, the last one ringing out.
        const int burst = i / spacing;
        if (burst < kClapBursts && i % spacing == 0) {
            amplitude = 1.0;
        }
        const double band = RunFilter(filter, NextNoise(DrumNoise)).band;
        EmitSample(out, velocity * kClapGain * band * amplitude * FadeOut(i, length, fade));
        amplitude *= burst < kClapBursts - 1 ? burstFall : tailFall;
    }
    SkipNoise(DrumNoise, static_cast<uint32_t>(length - rendered));
}

void PlayClosedHat(long long tick, double velocity) {
    PlayNoiseHit(tick, velocity, kHatLevel, kHatReverb, kClosedHatSeconds, kClosedHatDecaySeconds,
                 kHatHertz, kHatDamping);
}

void PlayOpenHat(long long tick, double velocity) {
    PlayNoiseHit(tick, velocity, kHatLevel, kHatReverb, kOpenHatSeconds, kOpenHatDecaySeconds,
                 kHatHertz, kHatDamping);
}

void PlayShaker(long long tick, double velocity) {
    VoiceOutput out = StartVoice(tick, kShakerLevel, kShakerReverb, 0.0, 0.0);
    const int length = SecondsToSamples(kShakerSeconds);
    const int fade = SecondsToSamples(kEndFadeSeconds);
    const int attack = SecondsToSamples(kShakerAttackSeconds);
    const double fall = DecayPerSample(kShakerDecaySeconds);
    StateVariableFilter filter{};
    TuneFilter(filter, kShakerHertz, kShakerDamping);
    double amplitude = velocity * kShakerGain;
    const int rendered = SamplesToRender(out, length);
    for (int i = 0; i < rendered; ++i) {
        const double band = RunFilter(filter, NextNoise(DrumNoise)).band;
        EmitSample(out, band * amplitude * RampIn(i, attack) * FadeOut(i, length, fade));
        if (i >= attack) {
            amplitude *= fall;
        }
    }
    SkipNoise(DrumNoise, static_cast<uint32_t>(length - rendered));
}

void PlayCrash(long long tick, double velocity) {
    VoiceOutput out = StartVoice(tick, kCrashLevel, kCrashReverb, 0.0, 0.0);
    const int length = SecondsToSamples(kCrashSeconds);
    const int fade = SecondsToSamples(kCrashFadeSeconds);
    const int attack = SecondsToSamples(kHatAttackSeconds);
    const double fall = DecayPerSample(kCrashDecaySeconds);
    StateVariableFilter filter{};
    TuneFilter(filter, kCrashHertz, kCrashDamping);
    Oscillator metal[kCrashMetalVoices];
    for (int v = 0; v < kCrashMetalVoices; ++v) {
        metal[v].phase = NextUnit(DrumNoise);
        SetOscillatorHertz(metal[v], kCrashMetalHertz * kCrashMetalRatios[v]);
    }
    double amplitude = velocity;
    const int rendered = SamplesToRender(out, length);
    for (int i = 0; i < rendered; ++i) {
        double ring = 0.0;
        for (int v = 0; v < kCrashMetalVoices; ++v) {
            ring += SquareSample(metal[v]);
        }
        const double source = NextNoise(DrumNoise) + kCrashMetalMix * ring;
        const double high = RunFilter(filter, source).high;
        EmitSample(out, high * amplitude * RampIn(i, attack) * FadeOut(i, length, fade));
        amplitude *= fall;
    }
    SkipNoise(DrumNoise, static_cast<uint32_t>(length - rendered));
}

void PlayRiser(long long tick, long long lengthTicks, double velocity) {
    VoiceOutput out = StartVoice(tick, kRiserLevel, kRiserReverb, 0.0, 0.0);
    const int length = TickSpanSamples(tick, lengthTicks);
    const int fade = SecondsToSamples(kEndFadeSeconds);
    StateVariableFilter filter{};
    const int rendered = SamplesToRender(out, length);
    for (int i = 0; i < rendered; ++i) {
        const double progress = static_cast<double>(i) / length;
        if (i % kFilterRetuneSamples == 0) {
            TuneFilter(filter, kRiserLowHertz * PowerOfTwo(kRiserOctaves * progress),
                       kRiserDamping);
        }
        const double band = RunFilter(filter, NextNoise(DrumNoise)).band;
        EmitSample(out, velocity * band * progress * progress * FadeOut(i, length, fade));
    }
    SkipNoise(DrumNoise, static_cast<uint32_t>(length - rendered));
}

void PlayDownlifter(long long tick, long long lengthTicks, double velocity) {
    VoiceOutput out = StartVoice(tick, kRiserLevel, kRiserReverb, 0.0, 0.0);
    const int length = TickSpanSamples(tick, lengthTicks);
    const int attack = SecondsToSamples(kSweepAttackSeconds);
    StateVariableFilter filter{};
    const int rendered = SamplesToRender(out, length);
    for (int i = 0; i < rendered; ++i) {
        const double progress = static_cast<double>(i) / length;
        if (i % kFilterRetuneSamples == 0) {
            TuneFilter(filter, kDownlifterHighHertz * PowerOfTwo(-kDownlifterOctaves * progress),
                       kRiserDamping);
        }
        const double left = 1.0 - progress;
        const double band = RunFilter(filter, NextNoise(DrumNoise)).band;
        EmitSample(out, velocity * band * left * left * RampIn(i, attack));
    }
    SkipNoise(DrumNoise, static_cast<uint32_t>(length - rendered));
}
