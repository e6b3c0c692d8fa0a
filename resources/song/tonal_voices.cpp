// The pitched instruments: a filtered saw bass with its sine weight, a sub for the breakdown,
// a wide saw pad, a plucked arpeggio, the lead and an FM bell.
#include "resources/song/tonal_voices.h"

#include "resources/song/song_mix.h"
#include "resources/song/voice_envelope.h"
#include "resources/song/voice_parts.h"

namespace {

constexpr uint32_t kPhaseSeed = 0x6A09E667u;
thread_local NoiseSource PhaseNoise{kPhaseSeed};  // each rendering thread draws the whole score's

constexpr double kEndFadeSeconds = 0.02;
constexpr double kFilterBaseHertz = 100.0;  // octave 0 of the pad's cutoff

constexpr double kBassLevel = 0.62;
constexpr double kBassDuck = 0.75;
constexpr double kBassAttackSeconds = 0.003;
constexpr double kBassReleaseSeconds = 0.018;
constexpr double kBassCutoffHertz = 130.0;
constexpr double kBassCutoffSweepHertz = 1700.0;
constexpr double kBassSweepSeconds = 0.075;
constexpr double kBassDamping = 0.75;
constexpr double kBassSawMix = 0.55;
constexpr double kBassSineMix = 0.75;

constexpr double kSubLevel = 0.25;
constexpr double kSubAttackSeconds = 0.35;
constexpr double kSubReleaseSeconds = 0.5;
constexpr double kSubOvertoneMix = 0.18;

constexpr double kPadLevel = 0.42;
constexpr double kPadReverb = 0.40;
constexpr double kPadDuck = 0.6;
constexpr double kPadAttackSeconds = 0.30;
constexpr double kPadReleaseSeconds = 1.4;
constexpr double kPadReleaseDecaySeconds = 0.35;
constexpr double kPadDamping = 1.1;
constexpr int kPadUnison = 3;
constexpr int kPadMaxNotes = 5;
constexpr double kPadDetuneSemitones[kPadUnison] = {-0.11, 0.0, 0.12};

constexpr double kPluckLevel = 0.12;
constexpr double kPluckReverb = 0.22;
constexpr double kPluckEcho = 0.32;
constexpr double kPluckDuck = 0.45;
constexpr double kPluckSeconds = 0.55;
constexpr double kPluckAttackSeconds = 0.002;
constexpr double kPluckDecaySeconds = 0.15;
constexpr double kPluckCutoffHertz = 300.0;
constexpr double kPluckCutoffSweepHertz = 5200.0;
constexpr double kPluckSweepSeconds = 0.07;
constexpr double kPluckDamping = 0.85;
constexpr double kPluckSquareMix = 0.5;

constexpr double kLeadLevel = 0.14;
constexpr double kLeadReverb = 0.30;
constexpr double kLeadEcho = 0.24;
constexpr double kLeadDuck = 0.22;
constexpr double kLeadAttackSeconds = 0.006;
constexpr double kLeadSettleSeconds = 0.3;
constexpr double kLeadSustain = 0.72;
constexpr double kLeadReleaseSeconds = 0.45;
constexpr double kLeadReleaseDecaySeconds = 0.09;
constexpr double kLeadDetuneSemitones = 0.09;
constexpr double kLeadSubMix = 0.35;
constexpr double kLeadCutoffHertz = 1500.0;
constexpr double kLeadCutoffSweepHertz = 4200.0;
constexpr double kLeadSweepSeconds = 0.22;
constexpr double kLeadDamping = 0.8;
constexpr double kVibratoHertz = 5.3;
constexpr double kVibratoDelaySeconds = 0.18;
constexpr double kVibratoRiseSeconds = 0.3;
constexpr double kVibratoDepth = 0.0065;  // relative pitch swing

constexpr double kBellLevel = 0.08;
constexpr double kBellReverb = 0.5;
constexpr double kBellEcho = 0.3;
constexpr double kBellSeconds = 3.2;
constexpr double kBellFadeSeconds = 0.4;
constexpr double kBellAttackSeconds = 0.003;
constexpr double kBellDecaySeconds = 0.85;
constexpr double kBellModulatorRatio = 2.0;
constexpr double kBellIndexStart = 1.9;   // radians
constexpr double kBellIndexFloor = 0.25;  // radians
constexpr double kBellIndexDecaySeconds = 0.35;
constexpr double kBellShimmerRatio = 3.01;
constexpr double kBellShimmerMix = 0.18;
constexpr double kBellShimmerDecaySeconds = 0.22;
constexpr double kTwoPi = 6.283185307179586;

// A sustained note: linear attack, held, then an exponential release ending in a short fade.
struct SustainedEnvelope {
    int attack;
    int hold;    // samples from the start to the release
    int length;  // samples from the start to silence
    int fade;
    double releaseFall;
    double releaseLevel;
};

SustainedEnvelope MakeSustainedEnvelope(int attack, int hold, double releaseSeconds,
                                        double releaseDecaySeconds) {
    return SustainedEnvelope{attack,
                             hold,
                             hold + SecondsToSamples(releaseSeconds),
                             SecondsToSamples(kEndFadeSeconds),
                             DecayPerSample(releaseDecaySeconds),
                             1.0};
}

double NextEnvelopeLevel(SustainedEnvelope& envelope, int sample) {
    double level =
        RampIn(sample, envelope.attack) * FadeOut(sample, envelope.length, envelope.fade);
    if (sample >= envelope.hold) {
        level *= envelope.releaseLevel;
        envelope.releaseLevel *= envelope.releaseFall;
    }
    return level;
}

}  // namespace

void ResetTonalVoices() {
    PhaseNoise.state = kPhaseSeed;
}

void PlayBass(long long tick, long long lengthTicks, int note, double velocity, double brightness) {
    VoiceOutput out = StartVoice(tick, kBassLevel, 0.0, 0.0, kBassDuck);
    const int hold = TickSpanSamples(tick, lengthTicks);
    const int release = SecondsToSamples(kBassReleaseSeconds);
    const int length = hold + release;
    const int attack = SecondsToSamples(kBassAttackSeconds);
    const double sweepFall = DecayPerSample(kBassSweepSeconds);
    const double hertz = NoteHertz(note);
    Oscillator saw{0.0, 0.0};
    Oscillator sine{0.0, 0.0};
    SetOscillatorHertz(saw, hertz);
    SetOscillatorHertz(sine, hertz);
    StateVariableFilter filter{};
    double sweep = 1.0;
    const int rendered = SamplesToRender(out, length);
    for (int i = 0; i < rendered; ++i) {
        if (i % kFilterRetuneSamples == 0) {
            TuneFilter(filter, kBassCutoffHertz + kBassCutoffSweepHertz * brightness * sweep,
                       kBassDamping);
        }
        const double body = RunFilter(filter, SawSample(saw)).low * kBassSawMix;
        const double weight = SineSample(sine) * kBassSineMix;
        const double level = RampIn(i, attack) * FadeOut(i, length, release);
        EmitSample(out, velocity * level * (body + weight));
        sweep *= sweepFall;
    }
}

void PlaySubBass(long long tick, long long lengthTicks, int note, double velocity) {
    VoiceOutput out = StartVoice(tick, kSubLevel, 0.0, 0.0, 0.0);
    const int hold = TickSpanSamples(tick, lengthTicks);
    const int release = SecondsToSamples(kSubReleaseSeconds);
    const int length = hold + release;
    const int attack = SecondsToSamples(kSubAttackSeconds);
    const double hertz = NoteHertz(note);
    Oscillator sine{0.0, 0.0};
    Oscillator overtone{0.0, 0.0};
    SetOscillatorHertz(sine, hertz);
    SetOscillatorHertz(overtone, 2.0 * hertz);
    const int rendered = SamplesToRender(out, length);
    for (int i = 0; i < rendered; ++i) {
        const double value = SineSample(sine) + kSubOvertoneMix * SineSample(overtone);
        const double level = RampIn(i, attack) * FadeOut(i, length, release);
        EmitSample(out, velocity * level * value);
    }
}

void PlayPad(long long tick, long long lengthTicks, const int* notes, int noteCount,
             double velocity, double cutoffOctavesStart, double cutoffOctavesEnd) {
    VoiceOutput out = StartVoice(tick, kPadLevel, kPadReverb, 0.0, kPadDuck);
    if (noteCount > kPadMaxNotes) {
        noteCount = kPadMaxNotes;
    }
    SustainedEnvelope envelope = MakeSustainedEnvelope(SecondsToSamples(kPadAttackSeconds),
                                                       TickSpanSamples(tick, lengthTicks),
                                                       kPadReleaseSeconds, kPadReleaseDecaySeconds);
    Oscillator saws[kPadMaxNotes * kPadUnison];
    const int sawCount = noteCount * kPadUnison;
    for (int n = 0; n < noteCount; ++n) {
        for (int u = 0; u < kPadUnison; ++u) {
            Oscillator& saw = saws[n * kPadUnison + u];
            saw.phase = NextUnit(PhaseNoise);
            SetOscillatorHertz(saw, NoteHertz(notes[n] + kPadDetuneSemitones[u]));
        }
    }
    const double voiceScale = 1.0 / sawCount;
    StateVariableFilter filter{};
    const int rendered = SamplesToRender(out, envelope.length);
    for (int i = 0; i < rendered; ++i) {
        if (i % kFilterRetuneSamples == 0) {
            const double progress = static_cast<double>(i) / envelope.length;
            const double octaves =
                cutoffOctavesStart + (cutoffOctavesEnd - cutoffOctavesStart) * progress;
            TuneFilter(filter, kFilterBaseHertz * PowerOfTwo(octaves), kPadDamping);
        }
        double sum = 0.0;
        for (int s = 0; s < sawCount; ++s) {
            sum += SawSample(saws[s]);
        }
        const double low = RunFilter(filter, sum * voiceScale).low;
        EmitSample(out, velocity * NextEnvelopeLevel(envelope, i) * low);
    }
}

void PlayPluck(long long tick, int note, double velocity, double brightness) {
    VoiceOutput out = StartVoice(tick, kPluckLevel, kPluckReverb, kPluckEcho, kPluckDuck);
    const int length = SecondsToSamples(kPluckSeconds);
    const int attack = SecondsToSamples(kPluckAttackSeconds);
    const int fade = SecondsToSamples(kEndFadeSeconds);
    const double fall = DecayPerSample(kPluckDecaySeconds);
    const double sweepFall = DecayPerSample(kPluckSweepSeconds);
    const double hertz = NoteHertz(note);
    Oscillator saw{NextUnit(PhaseNoise), 0.0};
    Oscillator square{NextUnit(PhaseNoise), 0.0};
    SetOscillatorHertz(saw, hertz);
    SetOscillatorHertz(square, hertz);
    StateVariableFilter filter{};
    double amplitude = velocity;
    double sweep = 1.0;
    const int rendered = SamplesToRender(out, length);
    for (int i = 0; i < rendered; ++i) {
        if (i % kFilterRetuneSamples == 0) {
            TuneFilter(filter, kPluckCutoffHertz + kPluckCutoffSweepHertz * brightness * sweep,
                       kPluckDamping);
        }
        const double source = SawSample(saw) + kPluckSquareMix * SquareSample(square);
        const double low = RunFilter(filter, source).low;
        EmitSample(out, low * amplitude * RampIn(i, attack) * FadeOut(i, length, fade));
        amplitude *= fall;
        sweep *= sweepFall;
    }
}

void PlayLead(long long tick, long long lengthTicks, int note, double velocity, double brightness) {
    VoiceOutput out = StartVoice(tick, kLeadLevel, kLeadReverb, kLeadEcho, kLeadDuck);
    SustainedEnvelope envelope = MakeSustainedEnvelope(
        SecondsToSamples(kLeadAttackSeconds), TickSpanSamples(tick, lengthTicks),
        kLeadReleaseSeconds, kLeadReleaseDecaySeconds);
    const double settleFall = DecayPerSample(kLeadSettleSeconds);
    const double sweepFall = DecayPerSample(kLeadSweepSeconds);
    const double hertz = NoteHertz(note);
    const double upper = PowerOfTwo(kLeadDetuneSemitones / 12.0);
    const double lower = PowerOfTwo(-kLeadDetuneSemitones / 12.0);
    const int vibratoDelay = SecondsToSamples(kVibratoDelaySeconds);
    const int vibratoRise = SecondsToSamples(kVibratoRiseSeconds);
    Oscillator sawHigh{NextUnit(PhaseNoise), 0.0};
    Oscillator sawLow{NextUnit(PhaseNoise), 0.0};
    Oscillator sub{NextUnit(PhaseNoise), 0.0};
    Oscillator vibrato{0.0, 0.0};
    SetOscillatorHertz(vibrato, kVibratoHertz);
    StateVariableFilter filter{};
    double settle = 1.0;
    double sweep = 1.0;
    const int rendered = SamplesToRender(out, envelope.length);
    for (int i = 0; i < rendered; ++i) {
        if (i % kFilterRetuneSamples == 0) {
            const double depth =
                i < vibratoDelay ? 0.0 : kVibratoDepth * RampIn(i - vibratoDelay, vibratoRise);
            const double bend = 1.0 + depth * SineOfTurns(vibrato.phase);
            SetOscillatorHertz(sawHigh, hertz * upper * bend);
            SetOscillatorHertz(sawLow, hertz * lower * bend);
            SetOscillatorHertz(sub, 0.5 * hertz * bend);
            TuneFilter(filter, (kLeadCutoffHertz + kLeadCutoffSweepHertz * sweep) * brightness,
                       kLeadDamping);
        }
        AdvanceOscillator(vibrato);
        const double source =
            SawSample(sawHigh) + SawSample(sawLow) + kLeadSubMix * SquareSample(sub);
        const double low = RunFilter(filter, source).low;
        const double shape = kLeadSustain + (1.0 - kLeadSustain) * settle;
        EmitSample(out, velocity * shape * NextEnvelopeLevel(envelope, i) * low);
        settle *= settleFall;
        sweep *= sweepFall;
    }
}

void PlayBell(long long tick, int note, double velocity) {
    VoiceOutput out = StartVoice(tick, kBellLevel, kBellReverb, kBellEcho, 0.0);
    const int length = SecondsToSamples(kBellSeconds);
    const int attack = SecondsToSamples(kBellAttackSeconds);
    const int fade = SecondsToSamples(kBellFadeSeconds);
    const double fall = DecayPerSample(kBellDecaySeconds);
    const double indexFall = DecayPerSample(kBellIndexDecaySeconds);
    const double shimmerFall = DecayPerSample(kBellShimmerDecaySeconds);
    const double hertz = NoteHertz(note);
    Oscillator carrier{0.0, 0.0};
    Oscillator modulator{0.0, 0.0};
    Oscillator shimmer{0.0, 0.0};
    SetOscillatorHertz(carrier, hertz);
    SetOscillatorHertz(modulator, hertz * kBellModulatorRatio);
    SetOscillatorHertz(shimmer, hertz * kBellShimmerRatio);
    double amplitude = velocity;
    double index = kBellIndexStart - kBellIndexFloor;
    double shimmerLevel = kBellShimmerMix;
    const int rendered = SamplesToRender(out, length);
    for (int i = 0; i < rendered; ++i) {
        const double modulation = (kBellIndexFloor + index) * SineSample(modulator) / kTwoPi;
        const double tone = SineOfTurns(carrier.phase + modulation);
        AdvanceOscillator(carrier);
        const double value = tone + shimmerLevel * SineSample(shimmer);
        EmitSample(out, value * amplitude * RampIn(i, attack) * FadeOut(i, length, fade));
        amplitude *= fall;
        index *= indexFall;
        shimmerLevel *= shimmerFall;
    }
}
